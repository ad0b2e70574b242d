import { isAction, type Dispatch, type Middleware, type MiddlewareAPI, type UnknownAction } from '@reduxjs/toolkit';
import type { RootState } from '../store/rootReducer';
import { addWorkspace, deleteWorkspace, setActiveWorkspace } from '../store/slices/workspacesSlice';
import { replaceCollectionsState } from '../store/slices/collectionsSlice';
import { replaceEnvironmentsState } from '../store/slices/environmentsSlice';
import { replaceHistoryState } from '../store/slices/historySlice';
import { initialTabsState, replaceTabsState, setActiveTab } from '../store/slices/tabsSlice';
import { postNotice } from '../components/toast';
import { TolvekDatabase } from './db';
import { FULL_SAVE_DELAY_MS, UI_SAVE_DELAY_MS } from './constants';
import { loadInitialState, readWorkspaceSlices, type PreloadedState, type StorageLike } from './load';
import { markMoment, MOMENT_SAVE_COMMITTED, MOMENT_SAVE_START } from '../store/moments';
import { pickFull, pickUi, StateWriter, type FullSnapshot, type SecretMover, type UiSnapshot } from './writer';

export interface Timers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

const realTimers: Timers = {
  set: (fn, ms) => setTimeout(fn, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export interface PersistenceOptions {
  /** The database; opened with the page's IndexedDB when not given. */
  db?: TolvekDatabase;
  timers?: Timers;
  /** Where the vault keeps its local-storage keys; the page's localStorage when not given. */
  storage?: StorageLike | null;
  /** Loads the keychain step; the on-demand module when not given. */
  loadSecretMover?: () => Promise<SecretMover>;
}

function message(err: unknown): string {
  if (err instanceof Error) return err.message || err.name;
  return typeof err === 'string' ? err : String(err);
}

/** Failures are shown to the user, not only written to the developer console: a lost save must not pass unseen. */
function reportSaveFailure(prefix: string, err: unknown) {
  const text = message(err);
  console.error(prefix, text);
  postNotice('error', `Could not save changes: ${text}`);
}

function defaultStorage(): StorageLike | null {
  try {
    return (globalThis as { localStorage?: StorageLike }).localStorage ?? null;
  } catch {
    return null;
  }
}

type Api = MiddlewareAPI<Dispatch, RootState>;

/** The slices a workspace switch puts in place from the database. */
const SWITCHED_SLICES = ['collections/', 'environments/', 'history/', 'tabs/'];
const changesSwitchedSlices = (type: string) => SWITCHED_SLICES.some((prefix) => type.startsWith(prefix));

/**
 * Local persistence of the store: loading at start-up, the debounced incremental writer, the workspace
 * switch protocol and the middleware that drives them. One instance per page.
 */
export class Persistence {
  readonly db: TolvekDatabase;
  private readonly timers: Timers;
  private readonly storage: StorageLike | null;
  private readonly writer: StateWriter;

  private fullTimer: unknown = null;
  private uiTimer: unknown = null;
  private pendingFull: FullSnapshot | null = null;
  private pendingUi: UiSnapshot | null = null;
  /** All database work runs one piece at a time, in the order it was asked for. */
  private tail: Promise<unknown> = Promise.resolve();
  private suspended = 0;
  /** Set when loading a workspace failed: saving then would overwrite that workspace's rows. */
  private blocked = false;
  private tracked = new Set<Promise<unknown>>();
  /**
   * While a switch reads the workspace being opened: the actions on its slices dispatched meanwhile (a
   * tab opened, a collection added), applied again on what it read, so that nothing the user did is lost.
   */
  private whileSwitching: UnknownAction[] | null = null;
  /** Set while the switch itself dispatches, so that its own actions are not taken for the user's. */
  private switchDispatching = false;

  constructor(options: PersistenceOptions = {}) {
    this.db = options.db ?? new TolvekDatabase();
    this.timers = options.timers ?? realTimers;
    this.storage = options.storage === undefined ? defaultStorage() : options.storage;
    const loadMover =
      options.loadSecretMover ?? (async () => (await import('./keychainClient')).transformAndStoreSecrets as SecretMover);
    this.writer = new StateWriter(this.db, loadMover);
  }

  async loadInitialState(): Promise<PreloadedState> {
    const { state, unchanged } = await this.enqueue(() => loadInitialState(this.db, this.storage));
    this.writer.prime(unchanged);
    return state;
  }

  // --- debounced writes -------------------------------------------------------------------------------

  saveStateDebounced(snapshot: FullSnapshot): void {
    this.pendingFull = snapshot;
    if (this.fullTimer !== null) this.timers.clear(this.fullTimer);
    this.fullTimer = this.timers.set(() => {
      this.fullTimer = null;
      const snap = this.pendingFull;
      this.pendingFull = null;
      if (!snap) return;
      markMoment(MOMENT_SAVE_START);
      const work = this.enqueue(() => this.writer.writeFull(snap)).then(() => markMoment(MOMENT_SAVE_COMMITTED));
      this.track(work.catch((e) => reportSaveFailure('saveStateDebounced error:', e)));
    }, FULL_SAVE_DELAY_MS);
  }

  saveWorkspaceUiStateDebounced(snapshot: UiSnapshot): void {
    this.pendingUi = snapshot;
    if (this.uiTimer !== null) this.timers.clear(this.uiTimer);
    this.uiTimer = this.timers.set(() => {
      this.uiTimer = null;
      const snap = this.pendingUi;
      this.pendingUi = null;
      if (snap) this.track(this.enqueue(() => this.writer.writeUi(snap)).catch((e) => reportSaveFailure('saveWorkspaceUiStateDebounced error:', e)));
    }, UI_SAVE_DELAY_MS);
  }

  /** Writes the remembered snapshots now, full save first; resolves when both are written (or failed). */
  flushSaveState(): Promise<void> {
    this.clearTimers();
    const full = this.pendingFull;
    const ui = this.pendingUi;
    this.pendingFull = null;
    this.pendingUi = null;
    const work = this.enqueue(async () => {
      if (full) {
        try {
          await this.writer.writeFull(full);
        } catch (e) {
          reportSaveFailure('flushSaveState error:', e);
        }
      }
      if (ui) {
        try {
          await this.writer.writeUi(ui);
        } catch (e) {
          reportSaveFailure('flushSaveState(ui) error:', e);
        }
      }
    });
    this.track(work);
    return work;
  }

  cancelPendingSave(): void {
    this.clearTimers();
    this.pendingFull = null;
    this.pendingUi = null;
  }

  /** Before the window closes: let running work end, then write what is pending, so no edit is lost. */
  async flushBeforeClose(): Promise<void> {
    await this.settled();
    await this.flushSaveState();
  }

  /** Resolves once no database work, switch or save started so far is still running. */
  async settled(): Promise<void> {
    while (this.tracked.size) await Promise.allSettled([...this.tracked]);
    await this.tail.catch(() => undefined);
  }

  // --- the middleware ---------------------------------------------------------------------------------

  readonly middleware: Middleware<object, RootState> = (api) => (next) => (action) => {
    const before = api.getState();
    const result = next(action);
    if (!isAction(action)) return result;
    const after = api.getState();
    if (this.whileSwitching && !this.switchDispatching && changesSwitchedSlices(action.type)) this.whileSwitching.push(action);
    const switched = after.workspaces.activeId !== before.workspaces.activeId;
    if (setActiveWorkspace.match(action) || addWorkspace.match(action)) {
      if (switched) {
        this.switchWorkspace(api as Api, { switched });
        return result;
      }
    } else if (deleteWorkspace.match(action)) {
      const id = action.payload;
      const removed =
        before.workspaces.list.some((w) => w.id === id) && !after.workspaces.list.some((w) => w.id === id);
      if (removed) {
        this.switchWorkspace(api as Api, { switched, deletedId: id });
        return result;
      }
    }
    if (this.suspended > 0 || this.blocked) return result;
    if (setActiveTab.match(action)) {
      // A full save still waiting would otherwise write the tab that was active before this switch.
      if (this.pendingFull) this.pendingFull = pickFull(after);
      this.saveWorkspaceUiStateDebounced(pickUi(after));
    } else this.saveStateDebounced(pickFull(after));
    return result;
  };

  /**
   * Leaving a workspace: pending saves are written for it first; then (after removing a deleted workspace's
   * rows) the now-active workspace's slices are read and put in the store, and the whole state is saved.
   * The tabs of the workspace left go at once, so the tab bar does not show them (and move under the
   * pointer when they go) while the other workspace loads; what the user does on the switched slices
   * meanwhile is applied again on what was read, so a tab opened at once is kept.
   */
  private switchWorkspace(api: Api, { switched, deletedId }: { switched: boolean; deletedId?: string }): void {
    this.suspended++;
    this.flushSaveState();
    const during: UnknownAction[] = [];
    this.whileSwitching = during;
    if (switched) this.dispatchForSwitch(api, [replaceTabsState(initialTabsState)]);
    const work = this.enqueue(async () => {
      if (deletedId) await this.deleteWorkspaceRows(deletedId);
      const state = api.getState();
      const target = state.workspaces.activeId;
      const slices = await readWorkspaceSlices(this.db, target, state.environments.globalVariables);
      // A later switch is under way: its own read puts its workspace in place.
      if (this.whileSwitching !== during) return;
      this.whileSwitching = null;
      this.dispatchForSwitch(api, [
        replaceCollectionsState({ collections: slices.collections }),
        replaceEnvironmentsState(slices.environments),
        replaceHistoryState({ requests: slices.history }),
        replaceTabsState(slices.tabs),
      ]);
      for (const action of during) api.dispatch(action);
      this.writer.prime(slices.unchanged);
    });
    const done = work.then(
      () => {
        this.blocked = false;
      },
      (err) => {
        if (this.whileSwitching === during) this.whileSwitching = null;
        this.blocked = true;
        const text = message(err);
        console.error('workspace load failed:', text);
        postNotice('error', `Could not load workspace: ${text}`);
      },
    );
    this.track(
      done.finally(() => {
        this.suspended--;
        if (this.suspended === 0 && !this.blocked) {
          this.saveStateDebounced(pickFull(api.getState()));
          return this.flushSaveState();
        }
        return undefined;
      }),
    );
  }

  private dispatchForSwitch(api: Api, actions: UnknownAction[]): void {
    this.switchDispatching = true;
    try {
      for (const action of actions) api.dispatch(action);
    } finally {
      this.switchDispatching = false;
    }
  }

  private async deleteWorkspaceRows(id: string): Promise<void> {
    const db = this.db;
    await db.transaction('rw', [db.workspaces, db.collections, db.environments, db.tabs], async () => {
      await db.workspaces.delete(id);
      await db.collections.where('workspaceId').equals(id).delete();
      await db.environments.where('workspaceId').equals(id).delete();
      await db.tabs.where('workspaceId').equals(id).delete();
    });
    this.writer.forgetWorkspace(id);
  }

  // --- helpers ----------------------------------------------------------------------------------------

  private clearTimers() {
    if (this.fullTimer !== null) this.timers.clear(this.fullTimer);
    if (this.uiTimer !== null) this.timers.clear(this.uiTimer);
    this.fullTimer = null;
    this.uiTimer = null;
  }

  private enqueue<T>(fn: () => Promise<T>): Promise<T> {
    const run = this.tail.then(fn, fn);
    this.tail = run.catch(() => undefined);
    return run;
  }

  private track(p: Promise<unknown>): void {
    const t = p.catch(() => undefined).finally(() => this.tracked.delete(t));
    this.tracked.add(t);
  }
}
