// The page's keyboard shortcuts: one table for the handler, the start page and the settings dialog.

export type ShortcutId =
  | 'sendRequest'
  | 'saveRequest'
  | 'closeTab'
  | 'closeAllTabs'
  | 'import'
  | 'environments'
  | 'settings'
  | 'toggleConsole'
  | 'openInNewTab'
  | 'toggleFind'
  | 'globalSearch';

export type ShortcutCategory = 'Requests' | 'Navigation' | 'Workspace';

export interface KeyInput {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export interface Shortcut {
  id: ShortcutId;
  label: string;
  /** Keys as shown on macOS. */
  mac: string;
  /** Keys as shown on Windows and Linux. */
  other: string;
  description: string;
  category: ShortcutCategory;
  /** Whether the key press (with the platform's mod key already held) is this shortcut. */
  matches: (key: string, e: KeyInput) => boolean;
}

const noShift = (e: KeyInput) => !e.shiftKey;

export const SHORTCUTS: readonly Shortcut[] = [
  {
    id: 'sendRequest',
    label: 'Send Request',
    mac: '⌘ Enter',
    other: 'Ctrl Enter',
    description: 'Execute the active request immediately.',
    category: 'Requests',
    matches: (k, e) => k === 'enter' && noShift(e),
  },
  {
    id: 'saveRequest',
    label: 'Save Request',
    mac: '⌘ S',
    other: 'Ctrl S',
    description: 'Save changes for the active request.',
    category: 'Requests',
    matches: (k) => k === 's',
  },
  {
    id: 'closeTab',
    label: 'Close Tab',
    mac: '⌘ W',
    other: 'Ctrl W',
    description: 'Close the currently active tab.',
    category: 'Navigation',
    matches: (k, e) => k === 'w' && noShift(e),
  },
  {
    id: 'closeAllTabs',
    label: 'Close All Tabs',
    mac: '⌘ ⇧ W',
    other: 'Ctrl Shift W',
    description: 'Close all open request tabs at once.',
    category: 'Navigation',
    matches: (k, e) => k === 'w' && e.shiftKey,
  },
  {
    id: 'import',
    label: 'Import',
    mac: '⌘ O',
    other: 'Ctrl O',
    description: 'Open import flow for API collections/files.',
    category: 'Workspace',
    matches: (k) => k === 'o',
  },
  {
    id: 'environments',
    label: 'Manage Environments',
    mac: '⌘ E',
    other: 'Ctrl E',
    description: 'Open environment management modal.',
    category: 'Workspace',
    matches: (k) => k === 'e',
  },
  {
    id: 'settings',
    label: 'Settings',
    mac: '⌘ ,',
    other: 'Ctrl ,',
    description: 'Open application settings.',
    category: 'Workspace',
    matches: (k) => k === ',' || k === '<',
  },
  {
    id: 'toggleConsole',
    label: 'Toggle Console',
    mac: '⌘ `',
    other: 'Ctrl `',
    description: 'Show or hide the integrated console panel.',
    category: 'Workspace',
    matches: (k, e) => k === '`' || e.code === 'Backquote',
  },
  {
    id: 'openInNewTab',
    label: 'Open in New Tab',
    mac: '⌘ ⇧ Enter',
    other: 'Ctrl Shift Enter',
    description: 'Open selected request in a new tab.',
    category: 'Requests',
    matches: (k, e) => k === 'enter' && e.shiftKey,
  },
  {
    id: 'toggleFind',
    label: 'Find in Response',
    mac: '⌘ F',
    other: 'Ctrl F',
    description: 'Find text inside the current response view.',
    category: 'Navigation',
    matches: (k) => k === 'f',
  },
  {
    id: 'globalSearch',
    label: 'Global Search',
    mac: '⌘ K',
    other: 'Ctrl K',
    description: 'Open global search across the workspace.',
    category: 'Navigation',
    matches: (k) => k === 'k',
  },
];

/** The order the settings dialog lists them in, by category. */
export const SHORTCUT_CATEGORIES: readonly ShortcutCategory[] = ['Requests', 'Navigation', 'Workspace'];

/** macOS when the browser reports a Mac: the user-agent platform, else the user-agent text. */
export function isMacPlatform(nav: { platform?: string; userAgent?: string; userAgentData?: { platform?: string } } | undefined = typeof navigator === 'undefined' ? undefined : (navigator as never)): boolean {
  if (!nav) return false;
  const platform = nav.userAgentData?.platform || nav.platform;
  if (platform) return /mac/i.test(platform);
  return /Mac|iPod|iPhone|iPad/.test(nav.userAgent ?? '');
}

export function shortcutById(id: ShortcutId): Shortcut {
  return SHORTCUTS.find((s) => s.id === id)!;
}

/** The keys of a shortcut for a platform, as shown to the user. */
export function shortcutKeys(id: ShortcutId, mac: boolean = isMacPlatform()): string {
  const s = shortcutById(id);
  return mac ? s.mac : s.other;
}

/** The shortcut a key press is, or null. "mod" is Command on macOS and Control elsewhere. */
export function matchShortcut(e: KeyInput, mac: boolean = isMacPlatform()): ShortcutId | null {
  const mod = mac ? e.metaKey && !e.ctrlKey : e.ctrlKey && !e.metaKey;
  if (!mod || e.altKey) return null;
  const key = (e.key ?? '').toLowerCase();
  for (const s of SHORTCUTS) if (s.matches(key, e)) return s.id;
  return null;
}

/** mod + a without Shift or Alt: the select-all that must not select the whole page. */
export function isSelectAll(e: KeyInput, mac: boolean = isMacPlatform()): boolean {
  const mod = mac ? e.metaKey : e.ctrlKey;
  return mod && !e.shiftKey && !e.altKey && (e.key ?? '').toLowerCase() === 'a';
}
