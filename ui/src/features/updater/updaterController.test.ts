import { describe, expect, test, vi } from 'vitest';
import { createUpdaterController, type UpdaterBridge } from './updaterController';
import { DEFAULT_RELEASE_NOTES_URL, REMIND_UNTIL_KEY, SKIP_VERSION_KEY } from './constants';

type Handler = (p: unknown) => void;

function setup(bridgeOverrides: Partial<UpdaterBridge> = {}, withBridge = true) {
  const handlers: Record<string, Handler> = {};
  const sub = (name: string) => (h: Handler) => {
    handlers[name] = h;
    return () => delete handlers[name];
  };
  const bridge: UpdaterBridge = {
    checkForUpdates: vi.fn(async () => ({ upToDate: true })),
    downloadUpdate: vi.fn(async () => ({ version: '1.2.0' })),
    installUpdate: vi.fn(async () => null),
    openExternal: vi.fn(async () => ({ ok: true })),
    onCheckingForUpdate: sub('checking-for-update'),
    onUpdateAvailable: sub('update-available'),
    onUpdateNotAvailable: sub('update-not-available'),
    onDownloadProgress: sub('download-progress'),
    onUpdateDownloaded: sub('update-downloaded'),
    onUpdateError: sub('update-error'),
    ...bridgeOverrides,
  };
  const store = new Map<string, string>();
  const storage = {
    getItem: (k: string) => store.get(k) ?? null,
    setItem: (k: string, v: string) => void store.set(k, v),
    removeItem: (k: string) => void store.delete(k),
  };
  let now = 1_000_000;
  const notices = { loading: vi.fn(), success: vi.fn(), error: vi.fn(), dismiss: vi.fn() };
  const c = createUpdaterController({
    bridge: () => (withBridge ? bridge : undefined),
    storage: () => storage,
    now: () => now,
    notices,
  });
  const detach = c.attach();
  const emit = (name: string, payload: unknown = null) => handlers[name]!(payload);
  return { c, bridge, store, notices, emit, handlers, detach, advance: (ms: number) => (now += ms) };
}

const offer = { version: '1.2.0', currentVersion: '1.1.8', notes: '## New', releaseNotesUrl: 'https://x/releases' };

describe('update events', () => {
  test('an offer opens the dialog; the phases follow the download to the end', () => {
    const { c, emit } = setup();
    emit('update-available', offer);
    expect(c.getState()).toMatchObject({ open: true, phase: 'available', progress: 0, error: null, info: offer });
    emit('download-progress', { percent: 42.5 });
    expect(c.getState()).toMatchObject({ phase: 'downloading', progress: 42.5, open: true });
    emit('update-downloaded', { version: '1.2.1', notes: '', releaseNotesUrl: 'https://y/releases' });
    expect(c.getState()).toMatchObject({
      phase: 'downloaded',
      progress: 100,
      info: { version: '1.2.1', notes: '', releaseNotesUrl: 'https://y/releases', currentVersion: '1.1.8' },
    });
  });

  test.each([
    [{ percent: 130 }, 130],
    [{}, 0],
    [{ percent: 'x' }, 0],
    [null, 0],
  ])('progress payload %j gives %d', (payload, want) => {
    const { c, emit } = setup();
    emit('download-progress', payload);
    expect(c.getState().progress).toBe(want);
  });

  test('an offer without an address gets the default release-notes page', () => {
    const { c, emit } = setup();
    emit('update-available', { version: '1.2.0' });
    expect(c.getState().info?.releaseNotesUrl).toBe(DEFAULT_RELEASE_NOTES_URL);
  });

  test('errors open the error phase with the updater sentence or the fallback', () => {
    const { c, emit, notices } = setup();
    emit('update-error', { detail: 'x', friendly: 'Download failed.' });
    expect(c.getState()).toMatchObject({ phase: 'error', open: true, error: 'Download failed.' });
    expect(notices.dismiss).toHaveBeenCalled();
    emit('update-error', {});
    expect(c.getState().error).toBe('Update check failed. Please try again later.');
  });

  test('while downloading, a repeated offer changes the info only', async () => {
    const { c, emit } = setup();
    emit('update-available', offer);
    await c.updateNow();
    emit('download-progress', { percent: 30 });
    c.close();
    emit('update-available', { ...offer, notes: 'refreshed' });
    expect(c.getState()).toMatchObject({ phase: 'downloading', progress: 30, open: false, info: { notes: 'refreshed' } });
    emit('update-downloaded', { version: '1.2.0' });
    expect(c.getState()).toMatchObject({ phase: 'downloaded', open: true });
  });

  test('detaching removes every subscription', () => {
    const { handlers, detach } = setup();
    expect(Object.keys(handlers)).toHaveLength(6);
    detach();
    expect(Object.keys(handlers)).toHaveLength(0);
  });
});

describe('suppression', () => {
  test('a skipped version stays hidden from automatic checks, a manual check shows it', async () => {
    const { c, emit, store } = setup();
    emit('update-available', offer);
    c.skipVersion();
    expect(store.get(SKIP_VERSION_KEY)).toBe('1.2.0');
    expect(c.getState().open).toBe(false);
    emit('update-available', offer);
    expect(c.getState().open).toBe(false);
    emit('update-available', { ...offer, version: '1.3.0' });
    expect(c.getState().open).toBe(true);
    c.close();
    await c.startManualCheck();
    emit('checking-for-update');
    emit('update-available', offer);
    expect(c.getState()).toMatchObject({ open: true, manualCheck: false, info: { version: '1.2.0' } });
    expect(store.get(SKIP_VERSION_KEY)).toBe('1.2.0'); // only "Update now" clears it
  });

  test('remind later hides automatic offers for 24 hours', async () => {
    const { c, emit, store, advance } = setup();
    emit('update-available', offer);
    c.remindLater();
    expect(store.get(REMIND_UNTIL_KEY)).toBe(String(1_000_000 + 86_400_000));
    advance(86_400_000 - 1);
    emit('update-available', offer);
    expect(c.getState().open).toBe(false);
    await c.startManualCheck();
    emit('update-available', offer);
    expect(c.getState().open).toBe(true);
    c.close();
    advance(2);
    emit('update-available', offer);
    expect(c.getState().open).toBe(true);
  });

  test('unreadable storage fails soft', () => {
    const { c, emit } = setup();
    const broken = createUpdaterController({
      bridge: () => undefined,
      storage: () => {
        throw new Error('denied');
      },
      now: () => 0,
      notices: { loading() {}, success() {}, error() {}, dismiss() {} },
    });
    broken.events.updateAvailable(offer);
    expect(broken.getState().open).toBe(true);
    broken.skipVersion();
    expect(broken.getState().open).toBe(false);
    emit('update-available', offer);
    expect(c.getState().open).toBe(true);
  });

  test('Update now clears both choices', async () => {
    const { c, emit, store } = setup();
    store.set(SKIP_VERSION_KEY, '1.2.0');
    store.set(REMIND_UNTIL_KEY, '99999999999999');
    await c.startManualCheck();
    emit('update-available', offer);
    await c.updateNow();
    expect(store.has(SKIP_VERSION_KEY)).toBe(false);
    expect(store.has(REMIND_UNTIL_KEY)).toBe(false);
  });
});

describe('manual checks and notices', () => {
  test('the loading notice, then "latest version" after a manual check only', async () => {
    const { c, emit, notices } = setup();
    await c.startManualCheck();
    expect(notices.loading).toHaveBeenCalledWith('Checking for updates…');
    emit('checking-for-update');
    expect(notices.loading).toHaveBeenCalledTimes(2);
    emit('update-not-available', {});
    expect(notices.success).toHaveBeenCalledWith('You are on the latest version.', 3000);
    emit('checking-for-update');
    emit('update-not-available', {});
    expect(notices.loading).toHaveBeenCalledTimes(2);
    expect(notices.success).toHaveBeenCalledTimes(1);
  });

  test('a rejected check shows its own error and clears the manual flag', async () => {
    const { c, notices } = setup({ checkForUpdates: vi.fn(async () => Promise.reject(new Error('x'))) });
    await c.startManualCheck();
    expect(notices.error).toHaveBeenCalledWith('Could not check for updates right now.', 5000);
    expect(c.getState().manualCheck).toBe(false);
  });

  test('without a bridge every action does nothing', async () => {
    const { c, notices } = setup({}, false);
    await c.startManualCheck();
    await c.updateNow();
    await c.restartNow();
    await c.viewReleaseNotes();
    expect(notices.loading).not.toHaveBeenCalled();
    expect(c.getState()).toMatchObject({ open: false, phase: 'available' });
  });
});

describe('dialog actions', () => {
  test.each([
    ['with its text', new Error('boom'), 'boom'],
    ['with an empty text', new Error(''), 'Could not start update download.'],
  ])('a rejected download start shows the error %s', async (_n, err, want) => {
    const { c, emit } = setup({ downloadUpdate: vi.fn(async () => Promise.reject(err)) });
    emit('update-available', offer);
    await c.updateNow();
    expect(c.getState()).toMatchObject({ phase: 'error', error: want, open: true });
  });

  test('an update no longer offered closes the dialog with the latest-version notice', async () => {
    const { c, emit, notices } = setup({ downloadUpdate: vi.fn(async () => ({ upToDate: true })) });
    emit('update-available', offer);
    await c.updateNow();
    expect(c.getState().open).toBe(false);
    expect(notices.success).toHaveBeenCalledWith('You are on the latest version.', 3000);
  });

  test('Retry starts the download again from the error phase', async () => {
    const { c, emit, bridge } = setup();
    emit('update-error', { friendly: 'Download failed.' });
    await c.retry();
    expect(bridge.downloadUpdate).toHaveBeenCalledTimes(1);
    expect(c.getState()).toMatchObject({ phase: 'downloading', error: null });
  });

  test('Restart now installs; release notes open through openExternal, failures ignored', async () => {
    const { c, emit, bridge } = setup({ openExternal: vi.fn(async () => Promise.reject(new Error('no'))) });
    emit('update-available', offer);
    await c.viewReleaseNotes();
    expect(bridge.openExternal).toHaveBeenCalledWith('https://x/releases');
    emit('update-downloaded', {});
    await c.restartNow();
    expect(bridge.installUpdate).toHaveBeenCalledTimes(1);
  });

  test('closing keeps the state for the next event', () => {
    const { c, emit } = setup();
    emit('download-progress', { percent: 10 });
    c.close();
    expect(c.getState()).toMatchObject({ open: false, phase: 'downloading', progress: 10 });
    emit('download-progress', { percent: 11 });
    expect(c.getState()).toMatchObject({ open: true, progress: 11 });
  });
});
