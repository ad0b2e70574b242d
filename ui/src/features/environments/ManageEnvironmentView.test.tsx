// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createAppStore, type AppStore } from '../../store/store';
import { subscribeToasts, type ToastEvent } from '../../components/toast';
import type { Environment } from '../../model/types';
import ManageEnvironmentView from './ManageEnvironmentView';

type Api = Record<string, ReturnType<typeof vi.fn>>;
let api: Api;
let toasts: ToastEvent[];
let offToasts: () => void;

beforeAll(() => {
  // jsdom lays nothing out: give the list's scroller a size so the virtual list draws rows.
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
  api = {
    selectFile: vi.fn(async () => ({ canceled: false, filePath: '/tmp/env.json' })),
    gitReadFile: vi.fn(async () => ({ ok: false })),
    saveFile: vi.fn(async () => ({ success: true, filePath: '/tmp/x.json' })),
  };
  (window as unknown as { desktopAPI: Api }).desktopAPI = api;
  (window as unknown as { __TOLVEK_IPC__: unknown }).__TOLVEK_IPC__ = { invoke: vi.fn(), listen: vi.fn(), startDragging: vi.fn() };
  toasts = [];
  offToasts = subscribeToasts((t) => toasts.push(t));
});
afterEach(() => {
  cleanup();
  offToasts();
  delete (window as unknown as { __TOLVEK_IPC__?: unknown }).__TOLVEK_IPC__;
});

const env = (id: string, name: string, extra: Partial<Environment> = {}): Environment => ({ id, name, variables: [], workspaceId: 'ws-default', ...extra });

function mount(environments: Environment[], activeEnvironmentId: string | null = null) {
  const store: AppStore = createAppStore({ environments: { environments, activeEnvironmentId, globalVariables: [] } });
  render(
    <Provider store={store}>
      <ManageEnvironmentView />
    </Provider>,
  );
  return store;
}
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));
const texts = () => toasts.map((t) => t.text);
const listNames = () => within(screen.getByRole('list', { name: 'Environments' })).getAllByRole('listitem').map((li) => li.textContent);
const openMenuOf = (name: string) => {
  const item = screen.getAllByRole('listitem').find((li) => li.textContent === name)!;
  fireEvent.click(within(item).getByRole('button', { name: 'More options' }));
};
const menuItem = (label: string) => fireEvent.click(screen.getByRole('menuitem', { name: label }));

describe('environment list', () => {
  it('lists this workspace and unassigned environments, and selects the active one', () => {
    mount([env('a', 'Dev'), env('b', 'Other ws', { workspaceId: 'ws-x' }), env('c', 'Loose', { workspaceId: undefined })], 'c');
    expect(listNames()).toEqual(['Dev', 'Loose']);
    expect(screen.getByRole('region', { name: 'Environment Loose' })).toBeTruthy();
    expect(screen.getByText('Active')).toBeTruthy();
  });

  it('searches by name and says when nothing matches', () => {
    mount([env('a', 'Dev'), env('b', 'Prod')]);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search environments...' }), { target: { value: 'PRO' } });
    expect(listNames()).toEqual(['Prod']);
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search environments...' }), { target: { value: 'zzz' } });
    expect(screen.getByText('No matches.')).toBeTruthy();
  });

  it('shows the empty texts without environments', () => {
    mount([]);
    expect(screen.getByText('No environments yet.')).toBeTruthy();
    expect(screen.getByText('Select an environment')).toBeTruthy();
  });
});

describe('editing', () => {
  it('creates "New Environment" with a free id and opens its name for editing', () => {
    const now = Date.now();
    vi.spyOn(Date, 'now').mockReturnValue(now);
    const store = mount([env(`env-${now}`, 'Taken')]);
    fireEvent.click(screen.getByRole('button', { name: 'Create environment' }));
    vi.restoreAllMocks();
    const created = store.getState().environments.environments[1];
    expect(created).toMatchObject({ id: `env-${now}-2`, name: 'New Environment', workspaceId: 'ws-default', variables: [] });
    const field = screen.getByRole('textbox', { name: 'Environment name' });
    fireEvent.change(field, { target: { value: 'Staging' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(store.getState().environments.environments[1].name).toBe('Staging');
  });

  it('refuses an empty name and keeps the old one; Escape cancels', () => {
    const store = mount([env('a', 'Dev')]);
    openMenuOf('Dev');
    menuItem('Rename');
    const field = screen.getByRole('textbox', { name: 'Environment name' });
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(texts()).toContain('Name cannot be empty.');
    expect(store.getState().environments.environments[0].name).toBe('Dev');
    openMenuOf('Dev');
    menuItem('Rename');
    const again = screen.getByRole('textbox', { name: 'Environment name' });
    fireEvent.change(again, { target: { value: 'X' } });
    fireEvent.keyDown(again, { key: 'Escape' });
    expect(store.getState().environments.environments[0].name).toBe('Dev');
  });

  it('duplicates with secrets cleared', () => {
    const store = mount([
      env('a', 'Prod', {
        color: '#ef4444',
        variables: [
          { id: '1', key: 'host', value: 'h', type: 'default', enabled: true },
          { id: '2', key: 'tok', value: 's3cr3t', type: 'secret', enabled: true },
        ],
      }),
    ]);
    openMenuOf('Prod');
    menuItem('Duplicate');
    const copy = store.getState().environments.environments[1];
    expect(copy.name).toBe('Prod (Copy)');
    expect(copy.color).toBe('#ef4444');
    expect(copy.variables.map((v) => v.value)).toEqual(['h', '']);
    expect(copy.variables.map((v) => v.id)).not.toContain('1');
    expect(texts()).toContain('Environment duplicated. Secret values were cleared.');
  });

  it('deletes the active environment after asking and activates the first remaining one of this workspace', () => {
    const store = mount([env('x', 'Elsewhere', { workspaceId: 'ws-x' }), env('a', 'Dev'), env('b', 'Prod')], 'a');
    openMenuOf('Dev');
    menuItem('Delete');
    const dialog = screen.getByRole('dialog', { name: 'Delete Environment' });
    expect(dialog.textContent).toContain('Are you sure you want to delete "Dev"? This cannot be undone.');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete' }));
    expect(store.getState().environments.environments.map((e) => e.id)).toEqual(['x', 'b']);
    expect(store.getState().environments.activeEnvironmentId).toBe('b');
    expect(texts()).toContain('Environment "Dev" deleted.');
  });

  it('picks palette and slider colours in lower-case hex', () => {
    const store = mount([env('a', 'Dev')]);
    fireEvent.click(screen.getByRole('button', { name: 'Change color' }));
    fireEvent.click(screen.getByRole('button', { name: '#22c55e' }));
    expect(store.getState().environments.environments[0].color).toBe('#22c55e');
    const slider = screen.getByRole('slider', { name: 'Color hue' }) as HTMLInputElement;
    fireEvent.change(slider, { target: { value: '240' } });
    expect(store.getState().environments.environments[0].color).toBe('#0000ff');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('slider', { name: 'Color hue' })).toBeNull();
  });
});

describe('import and export', () => {
  const file = (o: object) => JSON.stringify({ _tolvek_variable_scope: 'environment', ...o });

  it.each([
    ['a cancelled dialog', { select: { canceled: true, filePath: null } }, null],
    ['an unreadable file', { read: { ok: false, error: 'nope' } }, 'Could not read the file.'],
    ['a file of another kind', { read: { ok: true, data: JSON.stringify({ name: 'x' }) } }, 'Invalid environment file.'],
    ['text that is not JSON', { read: { ok: true, data: '{oops' } }, 'Failed to import environment file.'],
  ])('changes nothing for %s', async (_l, setup: { select?: unknown; read?: unknown }, message) => {
    if (setup.select) api.selectFile.mockResolvedValue(setup.select);
    if (setup.read) api.gitReadFile.mockResolvedValue(setup.read);
    const store = mount([env('a', 'Dev')]);
    fireEvent.click(screen.getByRole('button', { name: 'Import environment' }));
    await settle();
    expect(store.getState().environments.environments).toHaveLength(1);
    expect(texts()).toEqual(message ? [message] : []);
    expect(api.selectFile).toHaveBeenCalledWith({ title: 'Import Environment', filters: [{ name: 'JSON', extensions: ['json'] }] });
  });

  it('imports twice beside an existing name', async () => {
    api.gitReadFile.mockResolvedValue({ ok: true, data: file({ name: 'Staging', values: [{ key: 'k', value: 'v' }] }) });
    const store = mount([env('a', 'Staging')]);
    for (let i = 0; i < 2; i++) {
      fireEvent.click(screen.getByRole('button', { name: 'Import environment' }));
      await settle();
    }
    const names = store.getState().environments.environments.map((e) => e.name);
    expect(names).toEqual(['Staging', 'Staging (Imported)', 'Staging (Imported 1)']);
    const ids = store.getState().environments.environments.map((e) => e.id);
    expect(new Set(ids).size).toBe(3);
    expect(texts()).toContain('Environment "Staging (Imported)" imported.');
  });

  it.each([
    ['a saved file', { success: true, filePath: '/tmp/Dev.json' }, 'Environment exported.'],
    ['a failed save', { success: false, filePath: null, error: 'disk full' }, 'Export failed: disk full'],
    ['a cancelled dialog', { success: false, filePath: null }, null],
  ])('exports through the save dialog: %s', async (_l, answer, message) => {
    api.saveFile.mockResolvedValue(answer);
    mount([env('a', 'Dev', { variables: [{ id: '1', key: 's', value: 'hide', type: 'secret' }] })]);
    openMenuOf('Dev');
    menuItem('Export');
    await settle();
    const req = api.saveFile.mock.calls[0][0] as { content: string; filters: unknown };
    expect(req.filters).toEqual([{ name: 'JSON', extensions: ['json'] }]);
    expect(req.content).not.toContain('hide');
    expect(texts()).toEqual(message ? [message] : []);
  });
});
