import type { MenuItem } from '../components/Menu';
import { quietly, doZoomIn, doZoomOut, doResetZoom, openDocs, openReleaseNotes, toggleFullscreen } from './actions';
import { desktopAPI } from '../bridge/desktopApi';

// The page's own menu bar, drawn in the title bar only inside the app on Windows.

export type WindowsMenuAction =
  | 'new-request'
  | 'new-collection'
  | 'import'
  | 'close-tab'
  | 'close-window'
  | 'edit-undo'
  | 'edit-redo'
  | 'edit-cut'
  | 'edit-copy'
  | 'edit-paste'
  | 'edit-select-all'
  | 'settings'
  | 'zoom-in'
  | 'zoom-out'
  | 'reset-zoom'
  | 'toggle-sidebar'
  | 'toggle-console'
  | 'toggle-fullscreen'
  | 'minimize'
  | 'maximize'
  | 'about'
  | 'check-for-updates'
  | 'docs'
  | 'release-notes';

type Entry = { label: string; action: WindowsMenuAction; keys?: string } | 'separator';

export const WINDOWS_MENUS: readonly { title: string; items: readonly Entry[] }[] = [
  {
    title: 'File',
    items: [
      { label: 'New Request', action: 'new-request', keys: 'Ctrl+T' },
      { label: 'New Collection', action: 'new-collection', keys: 'Ctrl+Shift+N' },
      'separator',
      { label: 'Import…', action: 'import', keys: 'Ctrl+O' },
      'separator',
      { label: 'Close Tab', action: 'close-tab', keys: 'Ctrl+W' },
      { label: 'Close Window', action: 'close-window', keys: 'Ctrl+Shift+W' },
    ],
  },
  {
    title: 'Edit',
    items: [
      { label: 'Undo', action: 'edit-undo', keys: 'Ctrl+Z' },
      { label: 'Redo', action: 'edit-redo', keys: 'Ctrl+Y' },
      'separator',
      { label: 'Cut', action: 'edit-cut', keys: 'Ctrl+X' },
      { label: 'Copy', action: 'edit-copy', keys: 'Ctrl+C' },
      { label: 'Paste', action: 'edit-paste', keys: 'Ctrl+V' },
      'separator',
      { label: 'Select All', action: 'edit-select-all', keys: 'Ctrl+A' },
      'separator',
      { label: 'Settings', action: 'settings', keys: 'Ctrl+,' },
    ],
  },
  {
    title: 'View',
    items: [
      { label: 'Zoom In', action: 'zoom-in', keys: 'Ctrl+=' },
      { label: 'Zoom Out', action: 'zoom-out', keys: 'Ctrl+-' },
      { label: 'Reset Zoom', action: 'reset-zoom', keys: 'Ctrl+0' },
      'separator',
      { label: 'Toggle Sidebar', action: 'toggle-sidebar', keys: 'Ctrl+B' },
      { label: 'Toggle Console', action: 'toggle-console', keys: 'Ctrl+Shift+C' },
      'separator',
      { label: 'Toggle Full Screen', action: 'toggle-fullscreen', keys: 'F11' },
    ],
  },
  {
    title: 'Window',
    items: [
      { label: 'Minimize', action: 'minimize' },
      { label: 'Maximize', action: 'maximize' },
      'separator',
      { label: 'Close', action: 'close-window', keys: 'Alt+F4' },
    ],
  },
  {
    title: 'Help',
    items: [
      { label: 'About Tolvek', action: 'about' },
      { label: 'Check for Updates…', action: 'check-for-updates' },
      'separator',
      { label: 'Documentation', action: 'docs' },
      { label: 'Release Notes', action: 'release-notes' },
    ],
  },
];

/** Actions the shell handles like the native menu events, raised as "__menu:" window events. */
const RAISED = new Set<WindowsMenuAction>([
  'new-request',
  'new-collection',
  'import',
  'close-tab',
  'settings',
  'about',
  'check-for-updates',
  'toggle-fullscreen',
  'toggle-sidebar',
  'toggle-console',
]);

function focusedField(): HTMLInputElement | HTMLTextAreaElement | null {
  const el = document.activeElement;
  if (el instanceof HTMLTextAreaElement) return el;
  if (el instanceof HTMLInputElement && /^(text|search|url|email|password|tel|number)$/.test(el.type)) return el;
  return null;
}

function syntheticKey(key: string) {
  const target = document.activeElement ?? document.body;
  target.dispatchEvent(new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true }));
}

function selectedText(): string {
  const f = focusedField();
  if (f && f.selectionStart !== null && f.selectionEnd !== null) return f.value.slice(f.selectionStart, f.selectionEnd);
  return window.getSelection()?.toString() ?? '';
}

function insertIntoField(f: HTMLInputElement | HTMLTextAreaElement, text: string) {
  const start = f.selectionStart ?? f.value.length;
  const end = f.selectionEnd ?? start;
  f.setRangeText(text, start, end, 'end');
  f.dispatchEvent(new Event('input', { bubbles: true }));
}

export function runWindowsMenuAction(action: WindowsMenuAction): void {
  if (RAISED.has(action)) {
    if (action === 'toggle-fullscreen') toggleFullscreen();
    else window.dispatchEvent(new Event(`__menu:${action}`));
    return;
  }
  switch (action) {
    case 'close-window':
      return quietly(() => desktopAPI.closeWindow());
    case 'minimize':
      return quietly(() => desktopAPI.minimizeWindow());
    case 'maximize':
      return quietly(() => desktopAPI.toggleMaximize());
    case 'zoom-in':
      return doZoomIn();
    case 'zoom-out':
      return doZoomOut();
    case 'reset-zoom':
      return doResetZoom();
    case 'docs':
      return openDocs();
    case 'release-notes':
      return openReleaseNotes();
    case 'edit-undo':
      return syntheticKey('z');
    case 'edit-redo':
      return syntheticKey('y');
    case 'edit-select-all':
      return syntheticKey('a');
    case 'edit-copy': {
      const t = selectedText();
      if (t) navigator.clipboard?.writeText(t).catch(() => {});
      return;
    }
    case 'edit-cut': {
      const t = selectedText();
      if (!t) return;
      navigator.clipboard?.writeText(t).catch(() => {});
      const f = focusedField();
      if (f) insertIntoField(f, '');
      else window.getSelection()?.deleteFromDocument();
      return;
    }
    case 'edit-paste': {
      const f = focusedField();
      if (!f || !navigator.clipboard) return;
      navigator.clipboard.readText().then((text) => insertIntoField(f, text), () => {});
      return;
    }
  }
}

export function windowsMenuItems(items: readonly Entry[]): MenuItem[] {
  return items.map((e) => (e === 'separator' ? { separator: true } : { label: e.label, shortcut: e.keys, action: () => runWindowsMenuAction(e.action) }));
}
