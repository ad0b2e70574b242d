// @vitest-environment jsdom
import { afterEach, beforeAll, vi, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { closeAllTabs, openTabNew, setActiveTab, updateRequestUrl } from '../../store/slices/tabsSlice';
import { replaceCollectionsState } from '../../store/slices/collectionsSlice';
import { setAlwaysDiscardUnsavedOnClose, setSidebarActiveTab } from '../../store/slices/settingsSlice';
import { getShell, resetShell } from '../../store/shell';
import { newCollection, newFolder, newHttpRequest } from '../../model/defaults';
import type { AppStore } from '../../store/store';
import { TabArea } from './TabArea';
import { TabBar } from './TabBar';
import { closeAll, closeTabAsking, saveActiveTab } from './commands';
import { testStore } from './tabs.test-support';
import { openCollectionPage, showTabs } from './specialTabs';

// Rendering real editors in jsdom is slow on a loaded machine.
vi.setConfig({ testTimeout: 30_000 });

let store: AppStore;
beforeAll(async () => {
  store = await testStore();
  // jsdom has no layout: observers and scrolling are no-ops here.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
  Element.prototype.scrollTo ??= function () {};
  (globalThis as { CSS?: unknown }).CSS ??= { escape: (s: string) => s.replace(/["\\]/g, '\\$&') };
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
      <TabBar />
      <TabArea startPage={<p>start</p>} />
    </Provider>,
  );

function openTabs(n: number): string[] {
  act(() => {
    for (let i = 1; i <= n; i++) store.dispatch(openTabNew(newHttpRequest({ id: `r${i}`, name: `Req ${i}` })));
  });
  return store.getState().tabs.tabOrder;
}

describe('request tab area', () => {
  it('keeps the five most recent views mounted; the sixth most recent is rebuilt', () => {
    const { container } = ui();
    const ids = openTabs(7);
    const view = (id: string) => container.querySelector(`[data-tab-view="${id}"]`);
    for (const id of ids) act(() => void store.dispatch(setActiveTab(id)));
    expect(container.querySelectorAll('[data-tab-view]')).toHaveLength(5);
    const kept = view(ids[3]!);
    expect(kept).not.toBeNull();
    expect(view(ids[1]!)).toBeNull(); // the sixth most recent is not in the page
    act(() => void store.dispatch(setActiveTab(ids[3]!)));
    expect(view(ids[3]!)).toBe(kept); // the same element: nothing rebuilt
    expect(view(ids[3]!)!.hasAttribute('hidden')).toBe(false);
    expect(container.querySelectorAll('[data-tab-view]:not([hidden])')).toHaveLength(1);
  });

  it('shows the start page without tabs', () => {
    ui();
    expect(screen.getByText('start')).toBeTruthy();
  });
});

/** The tabs the tab list owns, in order: the list holds them through aria-owns, its close buttons stay outside it. */
function ownedTabs(): HTMLElement[] {
  const list = screen.getByRole('tablist', { name: 'Open tabs' });
  const tabs = (list.getAttribute('aria-owns') ?? '').split(' ').map((id) => document.getElementById(id)!);
  for (const t of tabs) expect(t.getAttribute('role')).toBe('tab');
  return tabs;
}

describe('tab bar', () => {
  it('lists tabs in tab-bar order, closes a modified tab only after asking, and Close All clears the specials', () => {
    ui();
    const [a, b] = openTabs(2);
    expect(ownedTabs().map((t) => t.getAttribute('aria-label'))).toEqual(['GET Req 1', 'GET Req 2']);
    act(() => void store.dispatch(updateRequestUrl({ tabId: b!, url: 'https://x' })));
    act(() => closeTabAsking(b!));
    const dialog = screen.getByRole('dialog', { name: 'Save changes?' });
    expect(within(dialog).getByText('Req 2 has unsaved changes. Save these changes to avoid losing your work.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Cancel' }));
    expect(store.getState().tabs.tabOrder).toEqual([a, b]);
    act(() => closeTabAsking(b!));
    fireEvent.click(screen.getByRole('button', { name: "Don't Save" }));
    expect(store.getState().tabs.tabOrder).toEqual([a]);

    // with the setting on, a modified tab closes without asking
    act(() => {
      store.dispatch(updateRequestUrl({ tabId: a!, url: 'https://y' }));
      store.dispatch(setAlwaysDiscardUnsavedOnClose(true));
    });
    act(() => closeTabAsking(a!));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.getState().tabs.tabOrder).toEqual([]);
    act(() => void store.dispatch(setAlwaysDiscardUnsavedOnClose(false)));

    openTabs(1);
    act(() => {
      // a collection page open beside the tab
      store.dispatch(replaceCollectionsState({ collections: [newCollection('ws-default', { id: 'c1', name: 'Col' })] }));
    });
    act(() => openCollectionPage('c1'));
    expect(getShell()).toMatchObject({ activeView: 'collection:c1', specialTabs: ['collection:c1'] });
    expect(ownedTabs().map((t) => t.getAttribute('aria-label'))).toEqual(['GET Req 1', 'Col']);
    act(() => closeAll());
    expect(store.getState().tabs.tabOrder).toEqual([]);
    expect(getShell()).toMatchObject({ specialTabs: [], tabBarOrder: [], activeView: 'tabs' });
  });

  it.each(['environment', 'collection-runner'])('from the rail section "%s", choosing a tab shows it and the section goes back to collections', (section) => {
    ui();
    const [a] = openTabs(1);
    act(() => {
      store.dispatch(replaceCollectionsState({ collections: [newCollection('ws-default', { id: 'c1', name: 'Col' })] }));
    });
    act(() => openCollectionPage('c1'));
    const tab = (name: string) => ownedTabs().find((t) => t.getAttribute('aria-label') === name)!;
    const takeOver = () => act(() => void store.dispatch(setSidebarActiveTab(section)));

    // While the section has the main panel, no tab is marked as shown.
    takeOver();
    expect(ownedTabs().filter((t) => t.getAttribute('aria-selected') === 'true')).toEqual([]);
    fireEvent.click(tab('GET Req 1'));
    expect(store.getState().settings.sidebarActiveTab).toBe('collections');
    expect(getShell().activeView).toBe('tabs');
    expect(store.getState().tabs.activeTabId).toBe(a);
    expect(tab('GET Req 1').getAttribute('aria-selected')).toBe('true');

    // The special tab that was active before the section took over.
    takeOver();
    fireEvent.click(tab('Col'));
    expect(store.getState().settings.sidebarActiveTab).toBe('collections');
    expect(getShell().activeView).toBe('collection:c1');

    // A new tab, a special page opened anew, the start of the tabs view: each one shows.
    takeOver();
    fireEvent.click(screen.getByRole('button', { name: 'New Request' }));
    expect(store.getState().settings.sidebarActiveTab).toBe('collections');
    expect(getShell().activeView).toBe('tabs');
    takeOver();
    act(() => openCollectionPage('c1'));
    expect(store.getState().settings.sidebarActiveTab).toBe('collections');
    takeOver();
    act(() => showTabs());
    expect(store.getState().settings.sidebarActiveTab).toBe('collections');

    // Other sections are left as they are.
    act(() => void store.dispatch(setSidebarActiveTab('history')));
    fireEvent.click(tab('Col'));
    expect(store.getState().settings.sidebarActiveTab).toBe('history');
    act(() => void store.dispatch(setSidebarActiveTab('collections')));
  });

  it('"Close Unmodified Tabs" is shown but disabled when every tab is modified', () => {
    ui();
    const ids = openTabs(2);
    act(() => {
      for (const id of ids) store.dispatch(updateRequestUrl({ tabId: id, url: 'https://z' }));
    });
    fireEvent.click(screen.getByRole('button', { name: 'Tab actions' }));
    const item = screen.getByRole('menuitem', { name: 'Close Unmodified Tabs' });
    expect(item.getAttribute('aria-disabled')).toBe('true');
    expect(screen.getByRole('menuitem', { name: 'Close All Tabs' })).toBeTruthy();
  });

  it('saving a request that no collection holds asks where; saving into a folder names and marks it saved', () => {
    ui();
    const folder = { ...newFolder('Inbox'), id: 'f1' };
    act(() => {
      store.dispatch(replaceCollectionsState({ collections: [newCollection('ws-default', { id: 'c1', name: 'Col', folders: [folder] })] }));
    });
    const [id] = openTabs(1);
    act(() => void store.dispatch(updateRequestUrl({ tabId: id!, url: 'https://saved' })));
    act(() => saveActiveTab());
    const picker = screen.getByRole('dialog', { name: 'Save Request' });
    fireEvent.change(within(picker).getByLabelText('Request name'), { target: { value: '  Saved one  ' } });
    fireEvent.click(within(picker).getByRole('button', { name: /Col/ }));
    fireEvent.click(within(picker).getByRole('button', { name: /Inbox/ }));
    fireEvent.click(within(picker).getByRole('button', { name: 'Save' }));
    const tab = store.getState().tabs.tabsById[id!]!;
    expect(tab).toMatchObject({ name: 'Saved one', isDirty: false });
    const stored = store.getState().collections.collections[0]!.folders[0]!.requests;
    expect(stored.map((r) => [r.id, r.name, r.url])).toEqual([['r1', 'Saved one', 'https://saved']]);
    // the next save goes straight into the collection
    act(() => void store.dispatch(updateRequestUrl({ tabId: id!, url: 'https://again' })));
    act(() => saveActiveTab());
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(store.getState().collections.collections[0]!.folders[0]!.requests[0]!.url).toBe('https://again');
    expect(store.getState().tabs.tabsById[id!]!.isDirty).toBe(false);
  });
});
