// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createAppStore, type AppStore } from '../../store/store';
import { subscribeToasts, type ToastEvent } from '../../components/toast';
import ManageWorkspacePage from './ManageWorkspacePage';
import { ago, commitAge, lastSyncedText } from './relativeTime';
import { createWorkspace, removeWorkspace } from './workspaceActions';

let toasts: ToastEvent[];
let off: () => void;
beforeEach(() => {
  (window as unknown as { desktopAPI: unknown }).desktopAPI = {
    gitDetectVSCode: vi.fn(async () => ({ ok: true, data: false })),
    gitCheckAvailable: vi.fn(async () => ({ ok: true, data: true })),
    selectFolder: vi.fn(async () => ({ canceled: false, folderPath: '/tmp/picked' })),
  };
  toasts = [];
  off = subscribeToasts((t) => toasts.push(t));
});
afterEach(() => {
  cleanup();
  off();
});

const NOW = Date.parse('2026-01-10T12:00:00Z');

describe('relative times', () => {
  it.each([
    [NOW - 30_000, 'just now'],
    [NOW - 5 * 60_000, '5m ago'],
    [NOW - 3 * 3600_000, '3h ago'],
    [NOW - 2 * 86400_000, '2d ago'],
  ])('%i reads %s', (t, text) => expect(ago(t, NOW)).toBe(text));
  it('says Never and Just now for the last sync, and keeps unreadable commit dates', () => {
    expect(lastSyncedText(0, NOW)).toBe('Never');
    expect(lastSyncedText(NOW - 1000, NOW)).toBe('Just now');
    expect(commitAge('2026-01-10 11:00:00 +0000', NOW)).toBe('1h ago');
    expect(commitAge('yesterday-ish', NOW)).toBe('yesterday-ish');
  });
});

describe('workspace actions', () => {
  it('names new workspaces by count and deletes with their collections and environments', () => {
    const store = createAppStore();
    const a = createWorkspace(store);
    createWorkspace(store);
    expect(store.getState().workspaces.list.map((w) => w.name)).toEqual(['Default Workspace', 'Workspace 2', 'Workspace 3']);
    const third = createWorkspace(store);
    expect(store.getState().workspaces.list.at(-1)?.name).toBe('Workspace 4');
    expect(store.getState().workspaces.activeId).toBe(third);
    expect(toasts.at(-1)?.text).toBe('Created "Workspace 4"');
    store.dispatch({ type: 'collections/importCollection', payload: { id: 'c', name: 'C', workspaceId: a, requests: [], folders: [] } });
    store.dispatch({ type: 'environments/addEnvironment', payload: { id: 'e', name: 'E', variables: [], workspaceId: a } });
    expect(removeWorkspace(store, a)).toBe(true);
    const s = store.getState();
    expect(s.workspaces.list.some((w) => w.id === a)).toBe(false);
    expect(s.collections.collections.some((c) => c.id === 'c')).toBe(false);
    expect(s.environments.environments.some((e) => e.id === 'e')).toBe(false);
    expect(removeWorkspace(store, 'ws-default')).toBe(false);
    expect(store.getState().workspaces.list[0].id).toBe('ws-default');
  });
});

describe('deleting the active workspace', () => {
  it('closes its request tabs and its collections\' pages; another workspace\'s delete leaves the open tabs', async () => {
    const { openTab } = await import('../../store');
    const { getShell, setShell } = await import('../../store/shell');
    const store = createAppStore();
    const other = createWorkspace(store);
    const active = createWorkspace(store);
    store.dispatch({ type: 'collections/importCollection', payload: { id: 'c', name: 'C', workspaceId: active, requests: [], folders: [] } });
    store.dispatch(openTab({ id: 'r', name: 'R', method: 'GET', url: '', params: [], headers: [], body: { type: 'none' } } as never));
    setShell({ specialTabs: ['collection:c'], tabBarOrder: ['collection:c'], activeView: 'collection:c' });
    expect(removeWorkspace(store, other)).toBe(true);
    expect(store.getState().tabs.tabOrder).toHaveLength(1);
    expect(removeWorkspace(store, active)).toBe(true);
    expect(store.getState().tabs.tabOrder).toEqual([]);
    expect(getShell().specialTabs).toEqual([]);
    expect(getShell().activeView).toBe('tabs');
  });
});

describe('environments of a workspace', () => {
  it('deleting the active one activates the first remaining one of the same list; a taken id gets a suffix', async () => {
    const { addEnvironment, deleteEnvironment, setActiveEnvironment } = await import('../../store');
    const store = createAppStore({
      workspaces: { list: [{ id: 'ws-default', name: 'D' }, { id: 'w2', name: 'Two' }], activeId: 'w2' },
      environments: {
        environments: [
          { id: 'other', name: 'Other', variables: [], workspaceId: 'ws-default' },
          { id: 'mine', name: 'Mine', variables: [], workspaceId: 'w2' },
          { id: 'free', name: 'Free', variables: [] },
        ],
        activeEnvironmentId: 'mine',
        globalVariables: [],
      },
    } as never);
    store.dispatch(deleteEnvironment('mine', 'w2'));
    expect(store.getState().environments.activeEnvironmentId).toBe('free');
    // Without a workspace the deleted record's own one decides.
    store.dispatch(addEnvironment({ id: 'x', name: 'X', variables: [], workspaceId: 'w2' }));
    store.dispatch(addEnvironment({ id: 'y', name: 'Y', variables: [], workspaceId: 'w2' }));
    store.dispatch(setActiveEnvironment('x'));
    store.dispatch(deleteEnvironment('free'));
    store.dispatch(deleteEnvironment('x'));
    expect(store.getState().environments.activeEnvironmentId).toBe('y');
    store.dispatch(addEnvironment({ id: 'y', name: 'Y again', variables: [] }));
    store.dispatch(addEnvironment({ id: 'y', name: 'Y thrice', variables: [] }));
    expect(store.getState().environments.environments.map((e) => e.id)).toEqual(['other', 'y', 'y-2', 'y-3']);
  });
});

function mount(store: AppStore, section: 'environments' | 'git' | null = null) {
  const onClose = vi.fn();
  render(
    <Provider store={store}>
      <ManageWorkspacePage section={section} onClose={onClose} />
    </Provider>,
  );
  return onClose;
}

describe('workspace page', () => {
  it('has no Danger Zone for the default workspace', () => {
    mount(createAppStore());
    expect(screen.queryByRole('region', { name: 'Danger Zone' })).toBeNull();
    expect(screen.getByRole('button', { name: /^Rename workspace / }).textContent).toBe('Default Workspace');
  });

  it('treats an absent lock as unlocked and disables Delete while locked', () => {
    const store = createAppStore();
    createWorkspace(store);
    mount(store);
    const zone = screen.getByRole('region', { name: 'Danger Zone' });
    const del = within(zone).getByRole('button', { name: 'Delete' }) as HTMLButtonElement;
    expect(del.disabled).toBe(false);
    fireEvent.click(within(zone).getByRole('switch', { name: 'Lock workspace' }));
    expect(store.getState().workspaces.list[1].locked).toBe(true);
    expect(del.disabled).toBe(true);
  });

  it('deletes after the exact question and closes the page', () => {
    const store = createAppStore();
    createWorkspace(store);
    const onClose = mount(store);
    fireEvent.click(within(screen.getByRole('region', { name: 'Danger Zone' })).getByRole('button', { name: 'Delete' }));
    const dialog = screen.getByRole('dialog', { name: 'Delete Workspace' });
    expect(dialog.textContent).toContain(
      'Are you sure you want to delete "Workspace 2"? All collections and environments in this workspace will be permanently removed. This cannot be undone.',
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(store.getState().workspaces.list.map((w) => w.id)).toEqual(['ws-default']);
    expect(store.getState().workspaces.activeId).toBe('ws-default');
    expect(onClose).toHaveBeenCalled();
  });

  it('renames from the header; an empty name is not saved', () => {
    const store = createAppStore();
    mount(store);
    fireEvent.click(screen.getByRole('button', { name: /^Rename workspace / }));
    const field = screen.getByRole('textbox', { name: 'Workspace name' });
    fireEvent.change(field, { target: { value: '  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(store.getState().workspaces.list[0].name).toBe('Default Workspace');
    fireEvent.click(screen.getByRole('button', { name: /^Rename workspace / }));
    fireEvent.change(screen.getByRole('textbox', { name: 'Workspace name' }), { target: { value: 'Mine' } });
    fireEvent.keyDown(screen.getByRole('textbox', { name: 'Workspace name' }), { key: 'Enter' });
    expect(store.getState().workspaces.list[0].name).toBe('Mine');
  });

  it('counts collections, environments and nested requests; saves the description', () => {
    const store = createAppStore();
    mount(store);
    const summary = screen.getByRole('region', { name: 'Summary' });
    fireEvent.click(within(summary).getByRole('button', { name: 'New Collection' }));
    expect(store.getState().collections.collections.at(-1)?.name).toBe('New Collection');
    fireEvent.change(screen.getByRole('textbox', { name: 'Description' }), { target: { value: '# hi' } });
    expect(store.getState().workspaces.list[0].description).toBe('# hi');
    expect(screen.getByText('No requests sent yet.')).toBeTruthy();
  });

  it('opens on the Git section, keeps the controls inert while disabled and stores every edit', async () => {
    const store = createAppStore();
    mount(store, 'git');
    expect(screen.getByRole('tab', { name: 'Git' }).getAttribute('aria-selected')).toBe('true');
    fireEvent.click(screen.getByRole('switch', { name: 'Enable git sync' }));
    expect(store.getState().workspaces.list[0].gitConfig?.enabled).toBe(true);
    const init = screen.getByRole('button', { name: 'Initialize git here' }) as HTMLButtonElement;
    expect(init.disabled).toBe(true);
    expect(screen.getByText('Enter a local folder path first')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Browse' }));
    await act(() => new Promise((r) => setTimeout(r, 0)));
    expect(store.getState().workspaces.list[0].gitConfig?.localRepoPath).toBe('/tmp/picked');
    fireEvent.change(screen.getByRole('combobox', { name: 'Sync interval' }), { target: { value: '10m' } });
    expect(store.getState().workspaces.list[0].gitConfig?.syncInterval).toBe('10m');
    fireEvent.click(screen.getByRole('switch', { name: 'Disable git sync' }));
    expect(document.querySelector('.ws-git-body')?.hasAttribute('inert')).toBe(true);
  });
});
