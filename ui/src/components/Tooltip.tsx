import { cloneElement, useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactElement, type SyntheticEvent } from 'react';
import { createPortal } from 'react-dom';

export type TooltipSide = 'top' | 'bottom' | 'right' | 'left';

interface Props {
  text: string;
  children: ReactElement;
  /** Milliseconds of hover or focus before it shows. */
  delay?: number;
  side?: TooltipSide;
}

const GAP = 6;

type Handler = ((e: SyntheticEvent) => void) | undefined;
function chain(a: Handler, b: (e: SyntheticEvent) => void) {
  return (e: SyntheticEvent) => {
    a?.(e);
    b(e);
  };
}

/** Shows `text` beside its child after a delay on hover or keyboard focus; Escape hides it. */
export function Tooltip({ text, children, delay = 150, side = 'bottom' }: Props) {
  const [open, setOpen] = useState(false);
  const [pos, setPos] = useState<{ left: number; top: number } | null>(null);
  const timer = useRef<number | undefined>(undefined);
  const anchor = useRef<HTMLElement | null>(null);
  const tip = useRef<HTMLDivElement | null>(null);
  const id = useId();

  const show = useCallback(
    (e: SyntheticEvent) => {
      anchor.current = e.currentTarget as HTMLElement;
      window.clearTimeout(timer.current);
      timer.current = window.setTimeout(() => setOpen(true), delay);
    },
    [delay],
  );
  const hide = useCallback(() => {
    window.clearTimeout(timer.current);
    setOpen(false);
    setPos(null);
  }, []);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && hide();
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, hide]);

  useLayoutEffect(() => {
    if (!open || !anchor.current || !tip.current) return;
    const a = anchor.current.getBoundingClientRect();
    const t = tip.current.getBoundingClientRect();
    let left = a.left + a.width / 2 - t.width / 2;
    let top = a.bottom + GAP;
    if (side === 'top') top = a.top - t.height - GAP;
    if (side === 'right') {
      left = a.right + GAP;
      top = a.top + a.height / 2 - t.height / 2;
    }
    if (side === 'left') {
      left = a.left - t.width - GAP;
      top = a.top + a.height / 2 - t.height / 2;
    }
    left = Math.max(4, Math.min(left, window.innerWidth - t.width - 4));
    top = Math.max(4, Math.min(top, window.innerHeight - t.height - 4));
    setPos({ left, top });
  }, [open, side, text]);

  const p = children.props as Record<string, Handler>;
  const child = cloneElement(children, {
    onMouseEnter: chain(p.onMouseEnter, show),
    onMouseLeave: chain(p.onMouseLeave, hide),
    onFocus: chain(p.onFocus, show),
    onBlur: chain(p.onBlur, hide),
    onMouseDown: chain(p.onMouseDown, hide),
    'aria-describedby': open ? id : undefined,
  } as Record<string, unknown>);

  return (
    <>
      {child}
      {open &&
        createPortal(
          <div
            ref={tip}
            id={id}
            role="tooltip"
            className={`tooltip tooltip-${side}`}
            style={pos ? { left: pos.left, top: pos.top } : { visibility: 'hidden', left: 0, top: 0 }}
          >
            {text}
          </div>,
          document.body,
        )}
    </>
  );
}
