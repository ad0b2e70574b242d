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
