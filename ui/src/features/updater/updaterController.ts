// The update dialog's state and what moves it: the six update events, the user's actions, and
// the skip / remind-later choices kept in local storage.
import { DEFAULT_RELEASE_NOTES_URL, REMIND_LATER_MS, REMIND_UNTIL_KEY, SKIP_VERSION_KEY, TEXT } from './constants';
import type { CheckNotices } from './notices';

export type UpdatePhase = 'available' | 'downloading' | 'downloaded' | 'error';

export interface UpdateInfo {
  version?: string;
  currentVersion?: string;
  notes?: string;
  releaseNotesUrl?: string;
}

export interface UpdaterState {
  open: boolean;
  phase: UpdatePhase;
  info: UpdateInfo | null;
  progress: number;
  error: string | null;
  manualCheck: boolean;
}

/** The part of window.desktopAPI the updater uses; any method may be missing. */
export interface UpdaterBridge {
  checkForUpdates?: () => Promise<unknown>;
  downloadUpdate?: () => Promise<unknown>;
  installUpdate?: () => Promise<unknown>;
  openExternal?: (url: string) => Promise<unknown>;
  onCheckingForUpdate?: (h: (p: unknown) => void) => () => void;
  onUpdateAvailable?: (h: (p: unknown) => void) => () => void;
  onUpdateNotAvailable?: (h: (p: unknown) => void) => () => void;
  onDownloadProgress?: (h: (p: unknown) => void) => () => void;
  onUpdateDownloaded?: (h: (p: unknown) => void) => () => void;
  onUpdateError?: (h: (p: unknown) => void) => () => void;
}

export interface UpdaterDeps {
  bridge: () => UpdaterBridge | undefined;
  storage: () => Pick<Storage, 'getItem' | 'setItem' | 'removeItem'> | undefined;
  now: () => number;
  notices: CheckNotices;
}

export const initialUpdaterState: UpdaterState = {
  open: false,
  phase: 'available',
  info: null,
  progress: 0,
  error: null,
  manualCheck: false,
};

const record = (p: unknown): Record<string, unknown> => (p && typeof p === 'object' ? (p as Record<string, unknown>) : {});
const text = (v: unknown): string | undefined => (typeof v === 'string' ? v : undefined);
const errorText = (e: unknown): string => (e instanceof Error ? e.message : typeof e === 'string' ? e : '');

export function createUpdaterController(deps: UpdaterDeps) {
  let state = initialUpdaterState;
  const listeners = new Set<() => void>();
  const set = (patch: Partial<UpdaterState>) => {
    state = { ...state, ...patch };
    for (const l of [...listeners]) l();
  };

  // Reading fails soft: empty text, 0.
  const read = (key: string): string => {
    try {
      return deps.storage()?.getItem(key) ?? '';
    } catch {
      return '';
    }
  };
  const write = (key: string, value: string | null) => {
    try {
      const s = deps.storage();
      if (value === null) s?.removeItem(key);
      else s?.setItem(key, value);
    } catch {
      // Storage full or unavailable: the choice is not remembered.
    }
  };
  const suppressed = (version: string | undefined): boolean => {
    if (version && read(SKIP_VERSION_KEY) === version) return true;
    const until = Number(read(REMIND_UNTIL_KEY)) || 0;
    return until > deps.now();
  };

  const events = {
    checkingForUpdate() {
      if (state.manualCheck) deps.notices.loading(TEXT.checking);
    },
    updateAvailable(payload: unknown) {
      const p = record(payload);
      const info: UpdateInfo = {
        version: text(p.version),
        currentVersion: text(p.currentVersion),
        notes: text(p.notes),
        releaseNotesUrl: text(p.releaseNotesUrl) || DEFAULT_RELEASE_NOTES_URL,
      };
      deps.notices.dismiss();
      // The updater checks again before it downloads: the offer only refreshes what is shown.
      if (state.phase === 'downloading') {
        set({ info, manualCheck: false });
        return;
      }
      if (!state.manualCheck && suppressed(info.version)) {
        set({ info, manualCheck: false });
        return;
      }
      set({ info, progress: 0, error: null, phase: 'available', open: true, manualCheck: false });
    },
    updateNotAvailable() {
      if (state.manualCheck) deps.notices.success(TEXT.latest, 3000);
      else deps.notices.dismiss();
      set({ manualCheck: false });
    },
    downloadProgress(payload: unknown) {
      const percent = record(payload).percent;
      set({ progress: typeof percent === 'number' && Number.isFinite(percent) ? percent : 0, phase: 'downloading', open: true });
    },
    updateDownloaded(payload: unknown) {
      const p = record(payload);
      const info: UpdateInfo = { ...(state.info ?? {}) };
      if (text(p.version)) info.version = text(p.version);
      if (text(p.notes) !== undefined) info.notes = text(p.notes);
      if (text(p.releaseNotesUrl)) info.releaseNotesUrl = text(p.releaseNotesUrl);
      set({ info, progress: 100, phase: 'downloaded', open: true, manualCheck: false });
    },
    updateError(payload: unknown) {
      deps.notices.dismiss();
      set({ error: text(record(payload).friendly) || TEXT.errorFallback, phase: 'error', open: true, manualCheck: false });
    },
  };

  const startDownload = async () => {
    const download = deps.bridge()?.downloadUpdate;
    if (typeof download !== 'function') return;
    write(SKIP_VERSION_KEY, null);
    write(REMIND_UNTIL_KEY, null);
    set({ error: null, phase: 'downloading', progress: 0, open: true });
    try {
      const result = record(await download());
      // The feed no longer offers an update: nothing will arrive, so do not wait for it.
      if (result.upToDate === true) {
        set({ open: false, phase: 'available', progress: 0 });
        deps.notices.success(TEXT.latest, 3000);
      }
    } catch (e) {
      set({ error: errorText(e) || TEXT.downloadStartFailed, phase: 'error', open: true });
    }
  };

  return {
    getState: () => state,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    events,

    /** Subscribes to the six update events; returns the unsubscribe function. */
    attach(): () => void {
      const b = deps.bridge();
      if (!b) return () => {};
      const offs = [
        b.onCheckingForUpdate?.(events.checkingForUpdate),
        b.onUpdateAvailable?.(events.updateAvailable),
        b.onUpdateNotAvailable?.(events.updateNotAvailable),
        b.onDownloadProgress?.(events.downloadProgress),
        b.onUpdateDownloaded?.(events.updateDownloaded),
        b.onUpdateError?.(events.updateError),
      ];
      return () => offs.forEach((off) => off?.());
    },

    /** A check the user asked for; the events drive what follows. */
    async startManualCheck() {
      const check = deps.bridge()?.checkForUpdates;
      if (typeof check !== 'function') return;
      set({ manualCheck: true });
      deps.notices.loading(TEXT.checking);
      try {
        await check();
      } catch {
        set({ manualCheck: false });
        deps.notices.error(TEXT.checkFailed, 5000);
      }
    },

    updateNow: startDownload,
    retry: startDownload,
    skipVersion() {
      if (state.info?.version) write(SKIP_VERSION_KEY, state.info.version);
      set({ open: false });
    },
    remindLater() {
      write(REMIND_UNTIL_KEY, String(deps.now() + REMIND_LATER_MS));
      set({ open: false });
    },
    async restartNow() {
      const install = deps.bridge()?.installUpdate;
      if (typeof install !== 'function') return;
      try {
        await install();
      } catch (e) {
        set({ error: errorText(e) || TEXT.downloadFailedFallback, phase: 'error', open: true });
      }
    },
    async viewReleaseNotes() {
      const open = deps.bridge()?.openExternal;
      if (typeof open !== 'function') return;
      try {
        await open(state.info?.releaseNotesUrl || DEFAULT_RELEASE_NOTES_URL);
      } catch {
        // Opening the page is best effort.
      }
    },
    /** Hide, Later, Close and the close button: the state stays for the next event. */
    close() {
      set({ open: false });
    },
  };
}

export type UpdaterController = ReturnType<typeof createUpdaterController>;
