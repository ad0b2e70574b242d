import { forwardRef, useCallback, useImperativeHandle, useLayoutEffect, useRef, type KeyboardEventHandler, type ReactNode } from 'react';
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
  /** Keeps the last row in view as rows are added or grow, while the user is at the end; scrolled up, the view stays put. */
  followEnd?: boolean;
}

// Within this many pixels of the bottom counts as at the end (fractional row sizes, zoom).
const END_SLACK = 2;

/** The one virtual list: only the visible rows and a few beyond them are in the page. */
export const VirtualList = forwardRef<VirtualListHandle, Props>(function VirtualList(
  { count, estimateSize, renderRow, getKey, overscan = 8, className, role, ariaLabel, onKeyDown, tabIndex, ariaActivedescendant, followEnd = false },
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

  // Whether the user is at the end, as of the last scroll (a list that only grew has not moved).
  const atEnd = useRef(true);
  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (el) atEnd.current = el.scrollHeight - el.clientHeight - el.scrollTop <= END_SLACK;
  }, []);
  const totalSize = v.getTotalSize();
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!followEnd || !el || !atEnd.current) return;
    // One plain scroll to the bottom: the list's scroll handling then renders the last rows.
    const bottom = el.scrollHeight - el.clientHeight;
    if (bottom - el.scrollTop > END_SLACK) el.scrollTop = bottom;
  }, [followEnd, count, totalSize]);

  return (
    <div
      ref={scroller}
      className={['vlist', className].filter(Boolean).join(' ')}
      role={role}
      aria-label={ariaLabel}
      onKeyDown={onKeyDown}
      onScroll={followEnd ? onScroll : undefined}
      tabIndex={tabIndex}
      aria-activedescendant={ariaActivedescendant}
    >
      <div className="vlist-inner" style={{ height: totalSize }}>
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
