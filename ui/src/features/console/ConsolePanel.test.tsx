// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Provider } from 'react-redux';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../../store/store';
import { addLog } from '../../store';
import ConsolePanel from './ConsolePanel';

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
