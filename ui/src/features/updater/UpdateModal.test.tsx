// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import UpdateModal from './UpdateModal';
import { updater } from './updater';

const openExternal = vi.fn(async () => ({ ok: true }));
const downloadUpdate = vi.fn(async () => ({ version: '1.2.0' }));

beforeEach(() => {
  Object.defineProperty(window, 'desktopAPI', {
    value: { openExternal, downloadUpdate, installUpdate: vi.fn(async () => null) },
    configurable: true,
  });
});
afterEach(() => {
  cleanup();
  act(() => updater.close());
});

const offer = (notes = '') => ({ version: '1.2.0', currentVersion: '1.1.8', notes, releaseNotesUrl: 'https://x/releases' });

describe('the update dialog', () => {
  test('each phase has its title, texts and buttons', async () => {
    render(<UpdateModal />);
    act(() => updater.events.updateAvailable(offer()));
    const dialog = screen.getByRole('dialog', { name: 'Update available' });
    expect(dialog.textContent).toContain('Version 1.2.0');
    screen.getByRole('button', { name: 'Skip version 1.2.0 and do not show it again' });
    screen.getByRole('button', { name: 'Remind me about this update in 24 hours' });
    screen.getByRole('button', { name: 'Close update dialog' });
    screen.getByRole('button', { name: 'View release notes' });
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Update now' })));
    expect(downloadUpdate).toHaveBeenCalled();
    screen.getByRole('dialog', { name: 'Downloading update' });
    screen.getByRole('button', { name: 'Hide' });

    act(() => updater.events.downloadProgress({ percent: 130 }));
    expect(screen.getByText('130% downloaded')).toBeTruthy();
    const fill = screen.getByRole('progressbar').firstElementChild as HTMLElement;
    expect(fill.style.width).toBe('100%');
    act(() => updater.events.downloadProgress({}));
    expect(screen.getByText('0% downloaded')).toBeTruthy();
    act(() => updater.events.downloadProgress({ percent: 49.6 }));
    expect(screen.getByText('50% downloaded')).toBeTruthy();

    act(() => updater.events.updateDownloaded({ version: '1.2.0', notes: '', releaseNotesUrl: 'https://x/releases' }));
    screen.getByRole('dialog', { name: 'Update ready to install' });
    screen.getByRole('button', { name: 'Later' });
    screen.getByRole('button', { name: 'Restart now' });

    act(() => updater.events.updateError({ friendly: '' }));
    screen.getByRole('dialog', { name: 'Update failed' });
    screen.getByRole('button', { name: 'Retry' });
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('release notes: Markdown only, raw HTML and images dropped, links through openExternal', () => {
    render(<UpdateModal />);
    const notes = '## Fixes\n\n- **bold** and `code`\n\n<img src=x onerror="alert(1)"><b>raw</b>\n\n![pic](https://x/p.png)\n\n[site](https://tolvek.invalid/a)';
    act(() => updater.events.updateAvailable(offer(notes)));
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('.update-notes h2')?.textContent).toBe('Fixes');
    expect(dialog.querySelector('.update-notes strong')?.textContent).toBe('bold');
    expect(dialog.querySelector('.update-notes code')?.textContent).toBe('code');
    expect(dialog.querySelector('img')).toBeNull();
    expect(dialog.querySelector('.update-notes b')).toBeNull();
    expect(dialog.innerHTML).not.toContain('onerror');
    fireEvent.click(screen.getByRole('link', { name: 'site' }));
    expect(openExternal).toHaveBeenCalledWith('https://tolvek.invalid/a');
  });

  test('blank notes show no notes block; Escape closes', () => {
    render(<UpdateModal />);
    act(() => updater.events.updateAvailable(offer('   \n')));
    const dialog = screen.getByRole('dialog');
    expect(dialog.querySelector('.update-notes')).toBeNull();
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
