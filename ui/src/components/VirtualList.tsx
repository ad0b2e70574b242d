import { forwardRef, useImperativeHandle, useRef, type KeyboardEventHandler, type ReactNode } from 'react';
import { useVirtualizer } from '@tanstack/react-virtual';

export interface VirtualListHandle {
  scrollToIndex(i: number, align?: 'auto' | 'start' | 'center' | 'end'): void;
}

interface Props {
  count: number;
  estimateSize: (i: number) => number;
  renderRow: (i: number) => ReactNode;
  getKey?: (i: number) => string | number;
  overscan?: number;
  className?: string;
  role?: string;
  ariaLabel?: string;
  onKeyDown?: KeyboardEventHandler;
  tabIndex?: number;
  ariaActivedescendant?: string;
}

/** The one virtual list: only the visible rows and a few beyond them are in the page. */
export const VirtualList = forwardRef<VirtualListHandle, Props>(function VirtualList(
  { count, estimateSize, renderRow, getKey, overscan = 8, className, role, ariaLabel, onKeyDown, tabIndex, ariaActivedescendant },
  ref,
) {
  const scroller = useRef<HTMLDivElement>(null);
  const v = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize,
    getItemKey: getKey,
    overscan,
  });
  useImperativeHandle(ref, () => ({ scrollToIndex: (i, align = 'auto') => v.scrollToIndex(i, { align }) }), [v]);

  return (
    <div
      ref={scroller}
      className={['vlist', className].filter(Boolean).join(' ')}
      role={role}
      aria-label={ariaLabel}
      onKeyDown={onKeyDown}
      tabIndex={tabIndex}
      aria-activedescendant={ariaActivedescendant}
    >
      <div className="vlist-inner" style={{ height: v.getTotalSize() }}>
        {v.getVirtualItems().map((item) => (
          <div
            key={item.key}
            data-index={item.index}
            ref={v.measureElement}
            className="vlist-row"
            style={{ transform: `translateY(${item.start}px)` }}
          >
            {renderRow(item.index)}
          </div>
        ))}
      </div>
    </div>
  );
});
