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
  /**
   * While `getKey` stays the same function, a larger `count` only adds rows at the end: the rows before
   * keep their keys and places, so only the new rows are placed. A caller whose earlier rows did change
   * passes a new `getKey`.
   */
  appendOnly?: boolean;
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

// What the virtualizer keeps of the options its row places are worked out from, and the fields this
// list reads to place only appended rows: the library places every row again whenever `count` changes,
// and each time in new arrays as long as the list.
interface PlacementOptions {
  count: number;
  [option: string]: unknown;
}
interface Placement {
  getMeasurementOptions: () => PlacementOptions;
  pendingMin: number | null;
  measurementsCache: { length: number };
  // Starts and sizes by index (two numbers a row) and the rows' keys, of a list in one lane.
  _singleLaneMeasurements: { flat: Float64Array; items: unknown[] } | null;
}

const grewAtEnd = (before: PlacementOptions, after: PlacementOptions) =>
  after.count > before.count && Object.keys(after).every((k) => k === 'count' || after[k] === before[k]);

function sameRows(this: unknown[], ...args: unknown[]) {
  return args.length ? Array.prototype.slice.apply(this, args as [number?, number?]) : this;
}

// Rows are placed from the first appended one on when the options changed by a larger count alone (and
// the caller says rows are only appended); a row resized meanwhile is placed again from itself as
// before. The places array grows by doubling, and the copy of the keys the library makes before writing
// the new ones is the same array (the earlier view never reads past its own length), so an append
// costs the new rows only.
const placesAppendsOnly = new WeakSet<object>();
function placeAppendsOnly(v: Virtualizer<HTMLDivElement, Element>, appendOnly: () => boolean) {
  if (placesAppendsOnly.has(v)) return;
  placesAppendsOnly.add(v);
  const inner = v as unknown as Placement;
  const options = inner.getMeasurementOptions;
  // Another version of the library without this step: every row is placed again, as it does itself.
  if (typeof options !== 'function') return;
  let last: PlacementOptions | null = null;
  inner.getMeasurementOptions = () => {
    const pending = inner.pendingMin;
    const next = options();
    if (last !== null && next !== last && appendOnly() && grewAtEnd(last, next) && inner.measurementsCache.length === last.count) {
      inner.pendingMin = pending === null ? last.count : Math.min(pending, last.count);
      const rows = inner._singleLaneMeasurements;
      if (rows && rows.flat instanceof Float64Array && Array.isArray(rows.items)) {
        if (rows.flat.length < next.count * 2) {
          const flat = new Float64Array(Math.max(next.count * 2, rows.flat.length * 2));
          flat.set(rows.flat);
          rows.flat = flat;
        }
        if (rows.items.slice !== sameRows) Object.defineProperty(rows.items, 'slice', { value: sameRows, configurable: true });
      }
    }
    last = next;
    return next;
  };
}

/** The one virtual list: only the visible rows and a few beyond them are in the page. */
export const VirtualList = forwardRef<VirtualListHandle, Props>(function VirtualList(
  { count, estimateSize, renderRow, getKey, overscan = 8, className, role, ariaLabel, onKeyDown, tabIndex, ariaActivedescendant, followEnd = false, exactSize, appendOnly = false },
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
  const appends = useRef(appendOnly);
  appends.current = appendOnly;
  placeAppendsOnly(v, () => appends.current);
  useImperativeHandle(ref, () => ({ scrollToIndex: (i, align = 'auto') => v.scrollToIndex(i, { align }) }), [v]);

  // Whether the user is at the end, as of the last scroll (a list that only grew has not moved), and
  // where the element was last scrolled to, as of the last scroll or write.
  const atEnd = useRef(true);
  const elementTop = useRef(0);
  const onScroll = useCallback(() => {
    const el = scroller.current;
    if (!el) return;
    elementTop.current = el.scrollTop;
    atEnd.current = el.scrollHeight - el.clientHeight - elementTop.current <= END_SLACK;
  }, []);
  const totalSize = v.getTotalSize();
  // Following the end, the rows are chosen for the end the list is about to be scrolled to, so the
  // scroll event that follows finds the list where it already is and nothing is drawn again. The end is
  // worked out from the sizes the list knows: reading them from the page would lay it out once more
  // just after the rows changed.
  const view = v.scrollRect?.height ?? 0;
  if (followEnd && atEnd.current && view > 0 && v.scrollOffset !== null) {
    const bottom = Math.max(0, totalSize - view);
    if (bottom - v.scrollOffset > END_SLACK) v.scrollOffset = bottom;
  }
  useLayoutEffect(() => {
    const el = scroller.current;
    if (!followEnd || !el || !atEnd.current) return;
    const bottom = Math.max(0, totalSize - (v.scrollRect?.height ?? el.clientHeight));
    if (bottom - elementTop.current > END_SLACK) {
      el.scrollTop = bottom;
      elementTop.current = bottom;
    }
  }, [followEnd, count, totalSize, v]);
  const rows = v.getVirtualItems();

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
        {rows.map((item) => (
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
