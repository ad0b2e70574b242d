import type { ReactNode } from 'react';
import { Group, Panel, Separator, type PanelImperativeHandle } from 'react-resizable-panels';
import type { Ref } from 'react';

// The one split pane. Sizes are percentages of the group; the handles resize by pointer and by the
// arrow keys once focused.

export function SplitGroup({
  direction,
  children,
  id,
  className,
}: {
  direction: 'horizontal' | 'vertical';
  children: ReactNode;
  id?: string;
  className?: string;
}) {
  return (
    <Group orientation={direction} id={id} className={['split-group', `split-${direction}`, className].filter(Boolean).join(' ')}>
      {children}
    </Group>
  );
}

const size = (n: number | undefined, unit: '%' | 'px') => (n === undefined ? undefined : `${n}${unit}`);

export function SplitPanel({
  defaultSize,
  minSize,
  maxSize,
  id,
  children,
  collapsible,
  className,
  panelRef,
  unit = '%',
}: {
  defaultSize: number;
  minSize?: number;
  maxSize?: number;
  id?: string;
  children: ReactNode;
  collapsible?: boolean;
  className?: string;
  panelRef?: Ref<PanelImperativeHandle | null>;
  /** Sizes in percent of the group (the default) or in pixels. */
  unit?: '%' | 'px';
}) {
  return (
    <Panel
      id={id}
      defaultSize={size(defaultSize, unit)}
      minSize={size(minSize, unit)}
      maxSize={size(maxSize, unit)}
      collapsible={collapsible}
      className={['split-panel', className].filter(Boolean).join(' ')}
      panelRef={panelRef}
    >
      {children}
    </Panel>
  );
}

export function SplitHandle({ label = 'Resize', size = 6 }: { label?: string; size?: number }) {
  return <Separator aria-label={label} className="split-handle" style={{ flex: `0 0 ${size}px` }} />;
}
