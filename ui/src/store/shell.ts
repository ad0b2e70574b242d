import { useSyncExternalStore } from 'react';

// The shell's in-memory state: which panels and dialogs are open, the active main view and the
// tab bar's own order. Never stored; gone with the page. A store of its own (not a Redux slice): the
// store's tree is its eleven slices, and this state is the shell's, in memory only.

export type ActiveView = 'tabs' | 'vault' | 'manage-workspace' | `collection:${string}`;

export interface ShellState {
  sidebarOpen: boolean;
  consoleOpen: boolean;
  searchOpen: boolean;
  aboutOpen: boolean;
  updateOpen: boolean;
  activeView: ActiveView;
  /** Keys of the non-request tabs: "vault", "manage-workspace", "collection:<id>". */
  specialTabs: string[];
  /** Request tab ids and special keys, in the order the tab bar shows them. */
  tabBarOrder: string[];
  /** The open section of each collection page, by collection id ("overview" when absent). */
  collectionSections: Record<string, string>;
  workspacePageSection: 'environments' | 'git' | null;
  /** The tab whose unsaved-changes dialog is open. */
  tabToConfirm: string | null;
  /** The tab whose "Save Request" dialog is open. */
  saveDialog: SaveDialogState | null;
}

export interface SaveDialogState {
  tabId: string;
  /** Close the tab once it is saved (the unsaved-changes dialog's "Save"). */
  closeAfter: boolean;
}

/** Rail sections that show their own screen in the main panel in place of the chosen view. */
export function sectionTakesMainPanel(section: string): boolean {
  return section === 'environment' || section === 'collection-runner';
}

export const initialShellState: ShellState = {
  sidebarOpen: true,
  consoleOpen: false,
  searchOpen: false,
  aboutOpen: false,
  updateOpen: false,
  activeView: 'tabs',
  specialTabs: [],
  tabBarOrder: [],
  collectionSections: {},
  workspacePageSection: null,
  tabToConfirm: null,
  saveDialog: null,
};

let state: ShellState = initialShellState;
const listeners = new Set<() => void>();

export function getShell(): ShellState {
  return state;
}

/** Merges a patch (or the patch a function returns) into the shell state; unchanged keys keep identity. */
export function setShell(patch: Partial<ShellState> | ((s: ShellState) => Partial<ShellState>)): void {
  const p = typeof patch === 'function' ? patch(state) : patch;
  let changed = false;
  for (const k of Object.keys(p) as (keyof ShellState)[]) {
    if (!Object.is(state[k], p[k])) changed = true;
  }
  if (!changed) return;
  state = { ...state, ...p };
  for (const l of [...listeners]) l();
}

export function subscribeShell(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Reads one value of the shell state; re-renders only when that value changes. */
export function useShell<T>(select: (s: ShellState) => T): T {
  return useSyncExternalStore(subscribeShell, () => select(state), () => select(state));
}

/** For tests: back to the initial state. */
export function resetShell(): void {
  state = initialShellState;
  for (const l of [...listeners]) l();
}
