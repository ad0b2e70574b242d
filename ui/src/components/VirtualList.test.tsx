// @vitest-environment jsdom
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { VirtualList } from './VirtualList';

// jsdom lays nothing out: the scroller is 220 px high, every row 22 px, and the content as high as the
// list's inner box; scrollTop is kept per element (a scroll event is fired as a browser would).
const VIEW = 220;
const ROW = 22;
const tops = new WeakMap<Element, number>();
// Rows whose height was read from the page (by data-index).
const heightReads: string[] = [];
const saved: [object, string, PropertyDescriptor | undefined][] = [];
function fake(proto: object, key: string, desc: PropertyDescriptor) {
  saved.push([proto, key, Object.getOwnPropertyDescriptor(proto, key)]);
  Object.defineProperty(proto, key, { configurable: true, ...desc });
}
beforeAll(() => {
  fake(HTMLElement.prototype, 'offsetHeight', {
    get(this: HTMLElement) {
      if (this.classList.contains('vlist-row')) heightReads.push(this.getAttribute('data-index') ?? '?');
      return this.classList.contains('vlist') ? VIEW : ROW;
    },
  });
  fake(HTMLElement.prototype, 'offsetWidth', { get: () => 400 });
  fake(Element.prototype, 'clientHeight', { get: () => VIEW });
  fake(Element.prototype, 'clientWidth', { get: () => 400 });
  fake(Element.prototype, 'scrollHeight', {
    get(this: Element) {
      return Math.max(VIEW, parseFloat((this.firstElementChild as HTMLElement | null)?.style.height ?? '') || 0);
    },
  });
  fake(Element.prototype, 'scrollTop', {
    get(this: Element) {
      return tops.get(this) ?? 0;
    },
    set(this: Element, v: number) {
      tops.set(this, Math.max(0, Math.min(v, this.scrollHeight - VIEW)));
    },
  });
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 400, ROW));
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
afterAll(() => {
  vi.restoreAllMocks();
  for (const [proto, key, desc] of saved.reverse()) {
    if (desc) Object.defineProperty(proto, key, desc);
    else delete (proto as Record<string, unknown>)[key];
  }
});
afterEach(cleanup);

function List({ count, followEnd, exactSize }: { count: number; followEnd?: boolean; exactSize?: (i: number) => boolean }) {
  return (
    <VirtualList
      count={count}
      estimateSize={() => ROW}
      getKey={(i) => `row-${i}`}
      renderRow={(i) => <div>row {i}</div>}
      followEnd={followEnd}
      exactSize={exactSize}
    />
  );
}
const bottom = (count: number) => count * ROW - VIEW;

function userScrolls(el: HTMLElement, top: number) {
  act(() => {
    el.scrollTop = top;
    fireEvent.scroll(el);
  });
}

describe('VirtualList following the end', () => {
  it.each([
    ['measured rows', undefined],
    ['rows of exact size', () => true],
  ])('opens at the end, follows appended rows while the user is there and stays put once scrolled up (%s)', (_, exactSize) => {
    const { container, rerender } = render(<List count={100} followEnd exactSize={exactSize} />);
    const el = container.querySelector('.vlist') as HTMLElement;
    expect(el.scrollTop).toBe(bottom(100));

    rerender(<List count={101} followEnd exactSize={exactSize} />);
    expect(el.scrollTop).toBe(bottom(101));

    userScrolls(el, 500);
    for (const n of [102, 150, 400]) {
      rerender(<List count={n} followEnd exactSize={exactSize} />);
      expect(el.scrollTop, `after ${n} rows`).toBe(500);
    }

    // Back at the end: following again.
    userScrolls(el, bottom(400));
    rerender(<List count={401} followEnd exactSize={exactSize} />);
    expect(el.scrollTop).toBe(bottom(401));
    expect(container.textContent).toContain('row 400');
  });

  it('shows the appended last row at once while following, and draws nothing again on the scroll that follows', () => {
    let drawn = 0;
    const list = (count: number) => (
      <VirtualList count={count} estimateSize={() => ROW} getKey={(i) => `row-${i}`} renderRow={(i) => ((drawn += 1), <div>row {i}</div>)} followEnd exactSize={() => true} />
    );
    const { container, rerender } = render(list(100));
    const el = container.querySelector('.vlist') as HTMLElement;
    userScrolls(el, bottom(100));
    for (const n of [101, 102, 110]) {
      rerender(list(n));
      expect(el.scrollTop).toBe(bottom(n));
      expect(container.querySelector('.vlist-row:last-child')?.textContent, `${n} rows`).toBe(`row ${n - 1}`);
      drawn = 0;
      act(() => {
        fireEvent.scroll(el);
      });
      expect(drawn, `rows drawn on the scroll to ${n} rows`).toBe(0);
    }
  });

  it('mounts rows of exact size without reading their height from the page, and measures the others', () => {
    heightReads.length = 0;
    const { container } = render(<List count={6} exactSize={(i) => i % 2 === 0} />);
    expect(container.querySelectorAll('.vlist-row')).toHaveLength(6);
    expect([...new Set(heightReads)].sort()).toEqual(['1', '3', '5']);
  });

  it('leaves the scroll position alone for lists that do not follow the end', () => {
    const { container, rerender } = render(<List count={100} />);
    const el = container.querySelector('.vlist') as HTMLElement;
    expect(el.scrollTop).toBe(0);
    rerender(<List count={200} />);
    expect(el.scrollTop).toBe(0);
  });
});

describe('VirtualList with rows only appended', () => {
  // Rows of 22 or 44 px, as their estimate says (rows of exact size: nothing is measured); the same
  // place holds rows of other sizes from one generation of rows to the next.
  const size = (key: string) => {
    const [, gen, i] = key.split('-').map(Number);
    return i % (gen + 2) === 0 ? 2 * ROW : ROW;
  };
  function Grown({ keys, keyOf }: { keys: string[]; keyOf: (keys: string[]) => (i: number) => string }) {
    return (
      <VirtualList
        count={keys.length}
        estimateSize={(i) => size(keys[i])}
        exactSize={() => true}
        getKey={keyOf(keys)}
        renderRow={(i) => <div>{keys[i]}</div>}
        followEnd
        appendOnly
      />
    );
  }
  const placed = (container: HTMLElement) =>
    [...container.querySelectorAll<HTMLElement>('.vlist-row')].map((r) => [r.textContent, Number(/translateY\((\d+)px\)/.exec(r.style.transform)?.[1])]);
  const expected = (keys: string[], shown: string[]) => {
    const starts = new Map<string, number>();
    let at = 0;
    for (const k of keys) {
      starts.set(k, at);
      at += size(k);
    }
    return { total: at, rows: shown.map((k) => [k, starts.get(k)]) };
  };
  const keysOf = (gen: number, from: number, to: number) => Array.from({ length: to - from }, (_, i) => `k-${gen}-${from + i}`);

  it('places appended rows after the others, and every row anew once the key reader changes', () => {
    // One key reader per generation of rows: a new one means earlier rows changed.
    const readers = new Map<number, (i: number) => string>();
    let keys: string[] = [];
    const keyOf = (ks: string[]) => {
      const gen = Number(ks[0]?.split('-')[1] ?? 0);
      if (!readers.has(gen)) readers.set(gen, (i) => keys[i]);
      return readers.get(gen)!;
    };
    const steps: [string, string[]][] = [
      ['first rows', keysOf(0, 0, 40)],
      ['one appended', keysOf(0, 0, 41)],
      ['many appended', keysOf(0, 0, 300)],
      ['other rows, more of them', keysOf(1, 0, 320)],
      ['appended to those', keysOf(1, 0, 330)],
      ['fewer rows', keysOf(2, 0, 12)],
      ['appended after shrinking', keysOf(2, 0, 15)],
    ];
    let view: ReturnType<typeof render> | null = null;
    for (const [label, next] of steps) {
      keys = next;
      if (view) view.rerender(<Grown keys={keys} keyOf={keyOf} />);
      else view = render(<Grown keys={keys} keyOf={keyOf} />);
      // The browser reports the scroll to the end that followed.
      act(() => {
        fireEvent.scroll(view!.container.querySelector('.vlist') as HTMLElement);
      });
      const inner = view.container.querySelector('.vlist-inner') as HTMLElement;
      const rows = placed(view.container);
      const want = expected(keys, rows.map(([k]) => String(k)));
      expect(parseFloat(inner.style.height), label).toBe(want.total);
      expect(rows, label).toEqual(want.rows);
      expect(rows.at(-1)?.[0], `${label}: the end is shown`).toBe(keys.at(-1));
    }
  });

  it.each([
    ['appended only', true, (n: number) => n < 100],
    ['any change', false, (n: number) => n > 1000],
  ])('an append reads the keys of %s', (_, appendOnly, fine) => {
    let reads = 0;
    const getKey = (i: number) => ((reads += 1), `row-${i}`);
    const list = (count: number) => <VirtualList count={count} estimateSize={() => ROW} exactSize={() => true} getKey={getKey} renderRow={(i) => <div>row {i}</div>} appendOnly={appendOnly} />;
    const { rerender } = render(list(1000));
    reads = 0;
    rerender(list(1001));
    expect(fine(reads), `${reads} key reads`).toBe(true);
  });
});
