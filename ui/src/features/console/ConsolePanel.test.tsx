// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Provider } from 'react-redux';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../store/store';
import { addLog, clearLogs } from '../../store';
import ConsolePanel, { isOneLineEntry } from './ConsolePanel';
import type { ConsoleEntry } from '../../store';

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('console toolbar', () => {
  it('copies the log as it is at the click, entries added after the panel opened included', async () => {
    const store = createAppStore();
    store.dispatch(addLog({ level: 'INFO', message: 'first entry' }));
    const writeText = vi.fn(async () => undefined);
    Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText } });
    render(
      <Provider store={store}>
        <ConsolePanel />
      </Provider>,
    );
    act(() => {
      store.dispatch(addLog({ level: 'WARN', message: 'later entry' }));
    });
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy console logs' }));
    });
    expect(writeText).toHaveBeenCalledTimes(1);
    const text = String((writeText.mock.calls[0] as unknown[])[0]);
    expect(text).toContain('first entry');
    expect(text).toContain('later entry');

    // Cleared: the empty text, and copying says there is nothing to copy.
    act(() => {
      fireEvent.click(screen.getByRole('button', { name: 'Clear console' }));
    });
    expect(screen.getByText('No console output.')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Copy console logs' }));
    });
    expect(writeText).toHaveBeenCalledTimes(1);
  });
});

describe('console list', () => {
  const messages = () => [...document.querySelectorAll('.console-row .console-message')].map((e) => e.textContent);

  // jsdom lays nothing out: the list is 220 px high and every row 22 px, a row of two lines 44.
  function layOut() {
    vi.spyOn(HTMLElement.prototype, 'offsetHeight', 'get').mockImplementation(function (this: HTMLElement) {
      return this.classList.contains('vlist') ? 220 : this.textContent?.includes('\n') ? 44 : 22;
    });
    vi.spyOn(HTMLElement.prototype, 'offsetWidth', 'get').mockReturnValue(600);
    vi.spyOn(Element.prototype, 'clientHeight', 'get').mockReturnValue(220);
    vi.spyOn(Element.prototype, 'clientWidth', 'get').mockReturnValue(600);
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue(new DOMRect(0, 0, 600, 22));
    globalThis.ResizeObserver ??= class {
      observe() {}
      unobserve() {}
      disconnect() {}
    } as unknown as typeof ResizeObserver;
  }

  it('lists only the ticked levels, entries added while filtered included', () => {
    layOut();
    const store = createAppStore();
    for (const [level, message] of [['INFO', 'a'], ['WARN', 'b'], ['TRACE', 'c'], ['ERROR', 'd']] as const) store.dispatch(addLog({ level, message }));
    render(
      <Provider store={store}>
        <ConsolePanel />
      </Provider>,
    );
    expect(messages()).toEqual(['a', 'b', 'd']); // the TRACE row shows its method and URL, not its message
    fireEvent.click(screen.getByRole('button', { name: 'Toggle filters' }));
    const box = (name: string) => screen.getByRole('checkbox', { name });
    expect(['INFO', 'TRACE', 'WARN', 'ERROR'].map((l) => (box(l) as HTMLInputElement).checked)).toEqual([true, true, true, true]);
    fireEvent.click(box('INFO'));
    expect(messages()).toEqual(['b', 'd']);
    act(() => {
      store.dispatch(addLog({ level: 'INFO', message: 'e' }));
      store.dispatch(addLog({ level: 'WARN', message: 'f' }));
    });
    expect(messages()).toEqual(['b', 'd', 'f']);
    fireEvent.click(box('WARN'));
    expect(messages()).toEqual(['d']);
    fireEvent.click(box('INFO'));
    fireEvent.click(box('WARN'));
    expect(messages()).toEqual(['a', 'b', 'd', 'e', 'f']);
    fireEvent.click(box('ERROR'));
    fireEvent.click(box('WARN'));
    fireEvent.click(box('INFO'));
    fireEvent.click(box('TRACE'));
    expect(screen.getByText('No console output.')).toBeTruthy();
  });

  it('places the entries of a log cleared and written again at once by their own heights', () => {
    layOut();
    const store = createAppStore();
    for (const message of ['two\nlines', 'b', 'c']) store.dispatch(addLog({ level: 'INFO', message }));
    render(
      <Provider store={store}>
        <ConsolePanel />
      </Provider>,
    );
    const tops = () => [...document.querySelectorAll<HTMLElement>('.vlist-row')].map((r) => [r.textContent?.includes('\n') ? 'tall' : 'line', r.style.transform]);
    expect(tops()).toEqual([['tall', 'translateY(0px)'], ['line', 'translateY(44px)'], ['line', 'translateY(66px)']]);
    act(() => {
      store.dispatch(clearLogs());
      for (const message of ['w', 'x', 'y', 'z']) store.dispatch(addLog({ level: 'INFO', message }));
    });
    expect(messages()).toEqual(['w', 'x', 'y', 'z']);
    expect(tops().map(([, t]) => t)).toEqual(['translateY(0px)', 'translateY(22px)', 'translateY(44px)', 'translateY(66px)']);
  });

  const e = (fields: Partial<ConsoleEntry>): ConsoleEntry => ({ id: 'x', timestamp: '00:00:00.000', level: 'INFO', message: '', ...fields });
  it.each([
    [e({ message: 'Canceled request for tab tab-1' }), true],
    [e({ message: 'two\nlines' }), false],
    [e({ level: 'ERROR', message: 'Request failed: ' + 'x'.repeat(80) }), false],
    [e({ method: 'GET', url: 'http://127.0.0.1:8080/items/1', message: 'GET http://127.0.0.1:8080/items/1' }), true],
    [e({ method: 'GET', url: 'http://127.0.0.1:8080/' + 'p/'.repeat(40), message: 'GET …' }), false],
    [e({ message: 'Response 200 in 3ms', statusCode: 200, statusText: 'OK', responseTime: 3 }), true],
    [e({ level: 'TRACE', method: 'GET', url: 'http://x/y', message: 'GET http://x/y' }), true],
    [e({ level: 'TRACE', method: 'POST', url: 'http://127.0.0.1:8080/a/long/path', message: 'POST …' }), false],
  ])('one line when it mounts: %j → %s', (entry, oneLine) => {
    expect(isOneLineEntry(entry)).toBe(oneLine);
  });
});
