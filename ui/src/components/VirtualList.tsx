import { forwardRef, useCallback, useImperativeHandle, useLayoutEffect, useRef, type KeyboardEventHandler, type ReactNode } from 'react';
import { useVirtualizer, type Virtualizer } from '@tanstack/react-virtual';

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
  /**
   * Rows whose `estimateSize` is their height. They are not measured when they mount (no layout read
   * while the page is being changed); the ResizeObserver still reports them should they differ.
   */
  exactSize?: (i: number) => boolean;
}

// Within this many pixels of the bottom counts as at the end (fractional row sizes, zoom).
const END_SLACK = 2;

// A row's height: from the ResizeObserver after the browser's own layout; when it mounts, the size it
// had, the estimate of a row of exact size, else its height read at once.
function measureRow(el: Element, entry: ResizeObserverEntry | undefined, v: Virtualizer<HTMLDivElement, Element>, exact?: (i: number) => boolean): number {
  const box = entry?.borderBoxSize?.[0];
  if (box) return Math.round(box.blockSize);
  const i = v.indexFromElement(el);
  const known = v.itemSizeCache.get(v.options.getItemKey(i));
  if (known !== undefined) return known;
  if (exact?.(i)) return v.options.estimateSize(i);
  return (el as HTMLElement).offsetHeight;
}

/** The one virtual list: only the visible rows and a few beyond them are in the page. */
export const VirtualList = forwardRef<VirtualListHandle, Props>(function VirtualList(
  { count, estimateSize, renderRow, getKey, overscan = 8, className, role, ariaLabel, onKeyDown, tabIndex, ariaActivedescendant, followEnd = false, exactSize },
  ref,
) {
  const scroller = useRef<HTMLDivElement>(null);
  const exact = useRef(exactSize);
  exact.current = exactSize;
  const measureElement = useCallback(
    (el: Element, entry: ResizeObserverEntry | undefined, inst: Virtualizer<HTMLDivElement, Element>) => measureRow(el, entry, inst, exact.current),
    [],
  );
  const v = useVirtualizer({
    count,
    getScrollElement: () => scroller.current,
    estimateSize,
    getItemKey: getKey,
    overscan,
    measureElement,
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
    // One plain scroll to the bottom, worked out from the sizes the list already knows: reading them
    // from the page here would lay it out once more just after the rows changed.
    const view = v.scrollRect?.height ?? el.clientHeight;
    const bottom = Math.max(0, totalSize - view);
    if (bottom - (v.scrollOffset ?? el.scrollTop) > END_SLACK) el.scrollTop = bottom;
  }, [followEnd, count, totalSize, v]);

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
