import { useEffect } from 'react';
import { matchShortcut, isSelectAll, isMacPlatform, type ShortcutId } from '../features/shortcuts';
import {
  sendActiveTab,
  saveActiveRequest,
  closeActiveTab,
  closeAllTabsAction,
  openImport,
  showEnvironmentManager,
  openSettings,
  toggleConsole,
  toggleSearch,
} from './actions';

// The document-wide key handling: the page's shortcuts, select-all outside text, and no browser
// context menu.

const HANDLERS: Partial<Record<ShortcutId, () => void>> = {
  sendRequest: sendActiveTab,
  saveRequest: saveActiveRequest,
  closeTab: closeActiveTab,
  closeAllTabs: closeAllTabsAction,
  import: openImport,
  environments: showEnvironmentManager,
  settings: openSettings,
  toggleConsole,
  globalSearch: toggleSearch,
  // openInNewTab (sidebar) and toggleFind (response view) are handled where they apply.
};

/** Text fields and code editors, where select-all selects their own text. */
export function isTextTarget(el: Element | null): boolean {
  if (!el) return false;
  if (el instanceof HTMLTextAreaElement) return true;
  if (el instanceof HTMLInputElement) return !/^(button|checkbox|radio|range|color|file|image|reset|submit)$/.test(el.type);
  if (el instanceof HTMLElement && el.isContentEditable) return true;
  return !!el.closest('.cm-editor, [contenteditable="true"], [role="textbox"]');
}

/** Handles one key press; returns the shortcut it ran (for tests). */
export function handleKeyDown(e: KeyboardEvent, mac: boolean = isMacPlatform()): ShortcutId | 'selectAll' | null {
  const id = matchShortcut(e, mac);
  if (id) {
    const run = HANDLERS[id];
    if (!run) return null;
    e.preventDefault();
    try {
      run();
    } catch (err) {
      console.error(`shortcut ${id} failed:`, err);
    }
    return id;
  }
  if (isSelectAll(e, mac) && !isTextTarget(e.target as Element | null)) {
    e.preventDefault();
    return 'selectAll';
  }
  return null;
}

export function useGlobalKeys(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => void handleKeyDown(e);
    const onContextMenu = (e: MouseEvent) => e.preventDefault();
    document.addEventListener('keydown', onKey);
    document.addEventListener('contextmenu', onContextMenu);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('contextmenu', onContextMenu);
    };
  }, []);
}
