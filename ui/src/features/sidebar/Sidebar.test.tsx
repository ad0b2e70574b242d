// @vitest-environment jsdom
import { afterEach, beforeAll, vi, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { replaceCollectionsState } from '../../store/slices/collectionsSlice';
import { closeAllTabs } from '../../store/slices/tabsSlice';
import { setSidebarOpenSections } from '../../store/slices/settingsSlice';
import { resetShell } from '../../store/shell';
import { newCollection, newFolder, newHttpRequest } from '../../model/defaults';
import type { AppStore } from '../../store/store';
import { testStore } from '../tabs/tabs.test-support';
import { Sidebar } from './Sidebar';
import { subscribeToasts, type ToastEvent } from '../../components/toast';
import type { SaveFileRequest } from '../../bridge/saveFile';

// The save dialog answers what each case needs; what was asked to be saved is kept.
const saved: SaveFileRequest[] = [];
let saveAnswer: { success: boolean; filePath?: string; canceled?: boolean; error?: string } = { success: true };
vi.mock('../../bridge/saveFile', () => ({
  saveThroughDialog: async (req: SaveFileRequest) => {
    saved.push(req);
    return { ...saveAnswer, filePath: saveAnswer.success ? `/home/u/${req.defaultPath}` : undefined };
  },
}));

// Rendering real editors in jsdom is slow on a loaded machine.
vi.setConfig({ testTimeout: 30_000 });

let store: AppStore;
beforeAll(async () => {
  store = await testStore();
  // jsdom lays nothing out: give the tree's scroller a size so the virtual list draws rows.
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(Element.prototype, 'clientHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(Element.prototype, 'clientWidth', { configurable: true, get: () => 300 });
  Object.defineProperty(HTMLElement.prototype, 'offsetWidth', { configurable: true, get: () => 300 });
  HTMLElement.prototype.getBoundingClientRect = function () {
    return { x: 0, y: 0, top: 0, left: 0, right: 300, bottom: 600, width: 300, height: 600, toJSON() {} } as DOMRect;
  };
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});
beforeEach(() => {
  const folder = { ...newFolder('Inner'), id: 'f1', requests: [newHttpRequest({ id: 'r2', name: 'Deep' })] };
  act(() => {
    store.dispatch(
      replaceCollectionsState({
        collections: [newCollection('ws-default', { id: 'c1', name: 'Alpha', folders: [folder], requests: [newHttpRequest({ id: 'r1', name: 'Top' })] })],
      }),
    );
    store.dispatch(setSidebarOpenSections({ history: true }));
  });
});
afterEach(() => {
  cleanup();
  act(() => {
    store.dispatch(closeAllTabs());
    resetShell();
  });
});

const ui = () =>
  render(
    <Provider store={store}>
      <Sidebar />
    </Provider>,
  );
const names = () => screen.getAllByRole('treeitem').map((t) => t.getAttribute('aria-label'));
const collections = () => store.getState().collections.collections;

describe('collection tree', () => {
  it('rows, expansion by click and the request menu: Add request goes to the collection root', () => {
    ui();
    expect(names()).toEqual(['Alpha', 'Inner', 'GET Top']);
    fireEvent.click(screen.getByRole('treeitem', { name: 'Inner' }));
    expect(names()).toEqual(['Alpha', 'Inner', 'GET Deep', 'GET Top']);
    expect(store.getState().tabs.tabsById[store.getState().tabs.activeTabId!]).toMatchObject({ folderTabId: 'f1' });

    fireEvent.contextMenu(screen.getByRole('treeitem', { name: 'GET Deep' }));
    const menu = screen.getByRole('menu');
    expect(within(menu).getAllByRole('menuitem').map((m) => m.textContent)).toEqual([
      'Add request',
      'Open in new tab',
      'Duplicate',
      'Rename',
      'Move',
      'Export',
      'Delete',
    ]);
    fireEvent.click(within(menu).getByRole('menuitem', { name: 'Add request' }));
    expect(collections()[0]!.requests.map((r) => r.name)).toEqual(['Top', 'New Request']);
    expect(collections()[0]!.folders[0]!.requests.map((r) => r.name)).toEqual(['Deep']);
  });

  it('inline rename trims, and an empty text or Escape keeps the name', () => {
    ui();
    const rename = (row: string, text: string, key = 'Enter') => {
      fireEvent.contextMenu(screen.getByRole('treeitem', { name: row }));
      fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
      const field = screen.getByRole('textbox', { name: /^Rename / });
      fireEvent.change(field, { target: { value: text } });
      fireEvent.keyDown(field, { key });
    };
    rename('GET Top', '  Renamed  ');
    expect(collections()[0]!.requests[0]!.name).toBe('Renamed');
    rename('GET Renamed', '   ');
    expect(collections()[0]!.requests[0]!.name).toBe('Renamed');
    rename('Alpha', 'Beta', 'Escape');
    expect(collections()[0]!.name).toBe('Alpha');
    rename('Alpha', 'Beta');
    expect(collections()[0]!.name).toBe('Beta');
  });

  it('keys: ↓ moves, → expands, Enter opens, the context-menu key opens the item menu', () => {
    ui();
    const tree = screen.getByRole('tree', { name: 'Collections' });
    tree.focus();
    fireEvent.keyDown(tree, { key: 'ArrowDown' }); // onto the first row
    fireEvent.keyDown(tree, { key: 'ArrowDown' });
    expect(tree.getAttribute('aria-activedescendant')).toBe('tree-f_f1');
    fireEvent.keyDown(tree, { key: 'ArrowRight' });
    expect(names()).toEqual(['Alpha', 'Inner', 'GET Deep', 'GET Top']);
    fireEvent.keyDown(tree, { key: 'ArrowRight' });
    fireEvent.keyDown(tree, { key: 'Enter' });
    expect(store.getState().tabs.tabsById[store.getState().tabs.activeTabId!]).toMatchObject({ requestId: 'r2' });
    fireEvent.keyDown(tree, { key: 'Enter', ctrlKey: true, shiftKey: true });
    expect(store.getState().tabs.tabOrder).toHaveLength(2);
    fireEvent.keyDown(tree, { key: 'ContextMenu' });
    expect(screen.getByRole('menuitem', { name: 'Open in new tab' })).toBeTruthy();
  });

  it('moving a folder cannot enter the folder itself', () => {
    ui();
    fireEvent.contextMenu(screen.getByRole('treeitem', { name: 'Inner' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Move' }));
    const picker = screen.getByRole('dialog', { name: 'Move Folder' });
    expect(within(picker).getByText('Move "Inner" to a new location.')).toBeTruthy();
    fireEvent.click(within(picker).getByRole('button', { name: /Alpha/ }));
    expect((within(picker).getByRole('button', { name: /Inner/ }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(picker).getByRole('button', { name: 'Move' }));
    expect(collections()[0]!.folders.map((f) => f.name)).toEqual(['Inner']);
  });

  it('the empty texts', () => {
    act(() => void store.dispatch(replaceCollectionsState({ collections: [] })));
    ui();
    expect(screen.getByText(/^No collections yet\./)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'More actions' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'New Collection' }));
    expect(names()).toEqual(['New Collection']);
    expect(screen.getByText('This collection is empty.')).toBeTruthy();
  });

  it.each([
    { row: 'GET Deep', answer: { success: true }, notice: /^Exported to \/home\/u\/.+\.json$/ },
    { row: 'Inner', answer: { success: false, canceled: true }, notice: /^Export canceled$/ },
    { row: 'GET Top', answer: { success: false, error: 'disk full' }, notice: /^Export failed: disk full$/ },
  ])('"Export" of $row saves through the dialog and says how it went', async ({ row, answer, notice }) => {
    saveAnswer = answer;
    const notices: ToastEvent[] = [];
    const stop = subscribeToasts((e) => notices.push(e));
    ui();
    if (row === 'GET Deep') fireEvent.click(screen.getByRole('treeitem', { name: 'Inner' }));
    fireEvent.contextMenu(screen.getByRole('treeitem', { name: row }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Export' }));
    await act(async () => {
      for (let i = 0; i < 20 && notices.length === 0; i++) await new Promise((r) => setTimeout(r, 10));
    });
    stop();
    expect(notices.map((n) => n.text)).toEqual([expect.stringMatching(notice)]);
    expect(JSON.parse(saved[saved.length - 1]!.content)).toBeTruthy();
  });
});
