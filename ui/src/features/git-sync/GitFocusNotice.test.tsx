// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';

const check = vi.fn();
const importNow = vi.fn();
const skipDiskChanges = vi.fn();
vi.mock('./focusCheck', () => ({
  checkDiskOnFocus: (...a: unknown[]) => check(...a),
  importNow: (...a: unknown[]) => importNow(...a),
  skipDiskChanges: (...a: unknown[]) => skipDiskChanges(...a),
}));
vi.mock('../../store', async (orig) => ({ ...(await orig<object>()), getStore: () => ({}) }));
const { GitFocusNotice } = await import('./GitFocusNotice');

afterEach(() => {
  cleanup();
  check.mockReset();
  importNow.mockReset();
  skipDiskChanges.mockReset();
});

function mount() {
  let focus = () => {};
  const subscribe = (f: () => void) => {
    focus = f;
    return () => {};
  };
  render(<GitFocusNotice subscribe={subscribe} />);
  return async () => {
    await act(async () => {
      focus();
      await Promise.resolve();
    });
  };
}

const deferred = <T,>() => {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
};

describe('the focus notice', () => {
  it('shows "Importing changes from disk…" while a newer folder is read in, then goes', async () => {
    const d = deferred<string>();
    check.mockImplementation((_s: unknown, onImporting: () => void) => {
      onImporting();
      return d.promise;
    });
    const focus = mount();
    await focus();
    expect(screen.getByRole('status').textContent).toBe('Importing changes from disk…');
    await act(async () => d.resolve('imported'));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('asks on a conflict; "Import" imports and closes; one check at a time', async () => {
    const d = deferred<string>();
    check.mockReturnValue(d.promise);
    const focus = mount();
    await focus();
    await focus();
    expect(check).toHaveBeenCalledTimes(1);
    await act(async () => d.resolve('conflict'));
    const notice = screen.getByRole('alertdialog', { name: 'Files updated on disk' });
    expect(notice.textContent).toContain('Local changes may be overwritten.');
    const done = deferred<void>();
    importNow.mockReturnValue(done.promise);
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    expect(screen.getByRole('status').textContent).toBe('Importing changes from disk…');
    await act(async () => done.resolve());
    expect(importNow).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each(['Skip', 'Dismiss'])('"%s" closes the notice without importing', async (name) => {
    check.mockResolvedValue('conflict');
    const focus = mount();
    await focus();
    expect(screen.getByRole('button', { name: 'Dismiss' }).getAttribute('title')).toBe('Dismiss');
    fireEvent.click(screen.getByRole('button', { name }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(importNow).not.toHaveBeenCalled();
    // Only "Skip" lets the next export write the program's records over the folder's.
    expect(skipDiskChanges).toHaveBeenCalledTimes(name === 'Skip' ? 1 : 0);
  });
});
