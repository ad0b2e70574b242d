// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createAppStore } from '../store/store';
import * as storeModule from '../store/store';
import { openTabNew } from '../store';
import { getShell, resetShell } from '../store/shell';
import { newHttpRequest } from '../model/defaults';
import { handleKeyDown, isTextTarget } from './keyboard';

function press(init: KeyboardEventInit, target: Element = document.body) {
  const e = new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
  Object.defineProperty(e, 'target', { value: target });
  const ran = handleKeyDown(e, false);
  return { ran, prevented: e.defaultPrevented };
}

describe('page shortcuts against the real store', () => {
  let store: ReturnType<typeof createAppStore>;
  beforeEach(() => {
    store = createAppStore();
    vi.spyOn(storeModule, 'getStore').mockReturnValue(store);
    resetShell();
  });
  afterEach(() => vi.restoreAllMocks());

  it('mod+w closes the active tab only; mod+shift+w closes all', () => {
    for (let i = 0; i < 3; i++) store.dispatch(openTabNew(newHttpRequest()));
    expect(press({ key: 'w', ctrlKey: true })).toEqual({ ran: 'closeTab', prevented: true });
    expect(store.getState().tabs.tabOrder).toHaveLength(2);
    expect(press({ key: 'W', ctrlKey: true, shiftKey: true }).ran).toBe('closeAllTabs');
    expect(store.getState().tabs.tabOrder).toHaveLength(0);
    // Nothing to close: nothing changes and nothing throws.
    expect(press({ key: 'w', ctrlKey: true }).prevented).toBe(true);
  });

  it('opens dialogs, the environment manager, the console and the search', () => {
    press({ key: 'o', ctrlKey: true });
    expect(store.getState().modals.isImportModalOpen).toBe(true);
    press({ key: ',', ctrlKey: true });
    expect(store.getState().modals.isSettingsModalOpen).toBe(true);
    press({ key: 'e', ctrlKey: true });
    expect(store.getState().settings.sidebarActiveTab).toBe('environment');
    press({ key: '`', ctrlKey: true });
    expect(getShell().consoleOpen).toBe(true);
    press({ key: 'k', ctrlKey: true });
    expect(getShell().searchOpen).toBe(true);
    press({ key: 'k', ctrlKey: true });
    expect(getShell().searchOpen).toBe(false);
  });

  it('leaves the shortcuts of the sidebar and the response view to them', () => {
    expect(press({ key: 'f', ctrlKey: true })).toEqual({ ran: null, prevented: false });
    expect(press({ key: 'Enter', ctrlKey: true, shiftKey: true })).toEqual({ ran: null, prevented: false });
  });

  it('mod+a is suppressed outside text fields and editors only', () => {
    const input = document.createElement('input');
    const area = document.createElement('textarea');
    const editor = document.createElement('div');
    editor.className = 'cm-editor';
    const inner = document.createElement('div');
    editor.appendChild(inner);
    const checkbox = document.createElement('input');
    checkbox.type = 'checkbox';
    expect(press({ key: 'a', ctrlKey: true }).prevented).toBe(true);
    expect(press({ key: 'a', ctrlKey: true }, checkbox).prevented).toBe(true);
    for (const el of [input, area, inner]) expect(press({ key: 'a', ctrlKey: true }, el).prevented).toBe(false);
    expect(press({ key: 'a', ctrlKey: true, shiftKey: true }).prevented).toBe(false);
    expect(isTextTarget(inner)).toBe(true);
  });
});
