// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createAppStore, type AppStore } from '../../store/store';
import { openModal } from '../../store/slices/modalsSlice';
import { setClientCertificates, setTheme } from '../../store/slices/settingsSlice';
import { subscribeToasts, type ToastEvent } from '../../components/toast';
import SettingsModal, { SETTINGS_SECTIONS } from './SettingsModal';
import { appearanceModeOf, themeForMode } from './appearanceMode';
import { hostProblem, HOST_FORM_NEVER_MATCHED, newCertificateId } from './certificates';
import { filterShortcuts } from './shortcutSearch';
import { previewSvg } from './ThemePreview';
import { THEME_PREVIEWS } from './themePreviews';
import { ALL_THEMES } from '../../styles/themes/catalog';
import { SHORTCUTS } from '../shortcuts';

type Api = Record<string, (...a: unknown[]) => Promise<unknown>>;
let api: Api;
let toasts: ToastEvent[];
let offToasts: () => void;

beforeEach(() => {
  api = {
    keychainReadAll: vi.fn(async () => ({ ok: true, data: {} })),
    keychainSet: vi.fn(async () => ({ ok: true })),
    selectFile: vi.fn(async () => ({ canceled: true, filePath: null })),
    gitDetectPath: vi.fn(async () => ({ ok: true, data: '/usr/bin/git' })),
    openExternal: vi.fn(async () => ({ ok: true })),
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

function open(store: AppStore = createAppStore()) {
  store.dispatch(openModal('settings'));
  render(
    <Provider store={store}>
      <SettingsModal />
    </Provider>,
  );
  return store;
}
const dialog = () => screen.getByRole('dialog', { name: 'Settings' });
const goTo = (label: string) => fireEvent.click(within(dialog()).getByRole('button', { name: label }));
const settle = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe('appearance mode', () => {
  it.each([
    ['system', 'system'],
    ['dracula', 'dark'],
    ['dark', 'dark'],
    ['solarized-light', 'light'],
    ['unknown-name', 'system'],
  ])('%s shows %s', (theme, mode) => expect(appearanceModeOf(theme)).toBe(mode));

  it.each([
    ['dark', 'dracula', 'dracula'],
    ['light', 'dracula', 'light'],
    ['light', 'one-light', 'one-light'],
    ['dark', 'one-light', 'dark'],
    ['system', 'nord', 'system'],
    ['dark', 'system', 'dark'],
  ] as const)('choosing %s with %s gives %s', (mode, theme, expected) => expect(themeForMode(mode, theme)).toBe(expected));
});

describe('certificate helpers', () => {
  it.each([
    ['api.example.com', null],
    ['  api.example.com ', null],
    ['*.example.com', HOST_FORM_NEVER_MATCHED],
    ['api.example.com:8443', HOST_FORM_NEVER_MATCHED],
    ['[::1]:443', HOST_FORM_NEVER_MATCHED],
    ['::1', null],
    ['', 'Enter the host this certificate is for.'],
  ])('host %j', (host, problem) => expect(hostProblem(host)).toBe(problem));

  it('ids are "cert_", the time and six base-36 characters', () => {
    expect(newCertificateId(1700000000000, () => 0.5)).toBe('cert_1700000000000_iiiiii');
    expect(newCertificateId()).toMatch(/^cert_\d+_[0-9a-z]{6}$/);
  });
});

describe('theme previews', () => {
  it('every theme has its eight colours, and the miniature uses them', () => {
    expect(Object.keys(THEME_PREVIEWS).sort()).toEqual(ALL_THEMES.map((t) => t.name).sort());
    for (const [name, colours] of Object.entries(THEME_PREVIEWS)) {
      const svg = previewSvg(name);
      expect(svg).toContain('width="120" height="74"');
      expect(svg).toContain('rx="6"');
      for (const c of Object.values(colours)) expect(svg, `${name} ${c}`).toContain(`"${c}"`);
    }
    expect(THEME_PREVIEWS.dracula).toEqual({
      bg: '#282A36', panel: '#21222C', rail: '#191A21', border: '#44475A', input: '#383A4B', accent: '#BD93F9', text: '#F8F8F2', textMuted: '#6272A4',
    });
  });
});

describe('shortcut search', () => {
  it.each([
    ['SEND', ['sendRequest']],
    ['ctrl shift w', ['closeAllTabs']],
    ['⌘ ,', ['settings']],
    ['workspace', ['import', 'environments', 'settings', 'toggleConsole', 'globalSearch']],
    ['nothing like this', []],
  ])('%j', (q, ids) => expect(filterShortcuts(SHORTCUTS, q).map((s) => s.id)).toEqual(ids));
});

describe('settings dialog with the real store', () => {
  it('lists the eight sections in order and opens on General', () => {
    open();
    const nav = within(dialog()).getByRole('navigation', { name: 'Settings sections' });
    expect(within(nav).getAllByRole('button').map((b) => b.textContent)).toEqual([
      'General', 'Themes', 'Data', 'Git Sync', 'Certificates', 'Logging', 'Shortcuts', 'About',
    ]);
    expect(SETTINGS_SECTIONS.map((s) => s.title)).toEqual([
      'General Settings', 'Themes', 'Data', 'Git Sync', 'Certificates', 'Logging', 'Keyboard Shortcuts', null,
    ]);
    expect(screen.getByRole('heading', { name: 'General Settings' })).toBeTruthy();
  });

  it('typing 1a2 into the timeout stores 12; the font size clamps; Max redirects shows 10 for a stored non-number', async () => {
    const store = createAppStore({ settings: { ...createAppStore().getState().settings, maxRedirectsDefault: 'x' as unknown as number } });
    open(store);
    const timeout = await screen.findByRole('spinbutton', { name: 'Request Timeout' });
    fireEvent.change(timeout, { target: { value: '1a2' } });
    expect(store.getState().settings.requestTimeout).toBe(12);
    const size = screen.getByRole('spinbutton', { name: 'Font Size' });
    fireEvent.change(size, { target: { value: '99' } });
    expect(store.getState().settings.editorFontSize).toBe(36);
    expect((screen.getByRole('spinbutton', { name: 'Max redirects' }) as HTMLInputElement).value).toBe('10');
    expect(screen.getByText('Set to 0 to follow no redirects. Default is 10.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reset' }));
    expect(store.getState().settings.editorFontSize).toBe(12);
  });

  it('Themes: Dark keeps dracula, Light then sets light, System shows both grids', () => {
    const store = createAppStore();
    store.dispatch(setTheme('dracula'));
    open(store);
    goTo('Themes');
    const appearance = screen.getByRole('group', { name: 'Appearance' });
    fireEvent.click(within(appearance).getByRole('button', { name: 'Dark' }));
    expect(store.getState().settings.theme).toBe('dracula');
    expect(within(screen.getByRole('group', { name: 'Dark themes' })).getAllByRole('button')).toHaveLength(9);
    expect(screen.getByRole('button', { name: 'Dracula' }).getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(within(appearance).getByRole('button', { name: 'Light' }));
    expect(store.getState().settings.theme).toBe('light');
    fireEvent.click(screen.getByRole('button', { name: 'Rosé Pine Dawn' }));
    expect(store.getState().settings.theme).toBe('rose-pine-dawn');
    fireEvent.click(within(appearance).getByRole('button', { name: 'System' }));
    expect(store.getState().settings.theme).toBe('system');
    fireEvent.click(within(screen.getByRole('group', { name: 'Dark Theme' })).getByRole('button', { name: 'Nord' }));
    fireEvent.click(within(screen.getByRole('group', { name: 'Light Theme' })).getByRole('button', { name: 'GitHub Light' }));
    expect(store.getState().settings).toMatchObject({ theme: 'system', systemDarkTheme: 'nord', systemLightTheme: 'github-light' });
  });

  it('Git Sync: turning sync on detects git and stores its path; off shows the notice', async () => {
    const store = open();
    goTo('Git Sync');
    const path = screen.getByRole('textbox', { name: 'Git binary path' }) as HTMLInputElement;
    expect(path.disabled).toBe(true);
    fireEvent.click(screen.getByRole('switch', { name: 'Enable Git version control' }));
    await settle();
    const ws = () => store.getState().workspaces.list.find((w) => w.id === store.getState().workspaces.activeId)!;
    expect(ws().gitConfig).toMatchObject({ enabled: true, gitPath: '/usr/bin/git', branch: 'main' });
    expect(screen.getByText('Git detected successfully.')).toBeTruthy();
    api.gitDetectPath = vi.fn(async () => ({ ok: true, data: null }));
    fireEvent.click(screen.getByRole('button', { name: 'Detect' }));
    await settle();
    expect(screen.getByText('Git executable not found in system PATH.')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Enable Git version control' }));
    expect(ws().gitConfig?.enabled).toBe(false);
    expect(screen.queryByText('Git executable not found in system PATH.')).toBeNull();
    expect(toasts.map((t) => t.text)).toContain('Git sync disabled');
  });

  it('Certificates: add, browse (cancel changes nothing), host form warning, remove', async () => {
    const store = open();
    goTo('Certificates');
    expect(screen.getByText('No client certificates configured.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Add certificate' }));
    const [cert] = store.getState().settings.clientCertificates;
    expect(cert).toMatchObject({ domain: '', certPath: '', keyPath: '', pfxPath: '', caPath: '', passphrase: '', enabled: true });

    fireEvent.change(screen.getByRole('textbox', { name: 'Host (required)' }), { target: { value: '*.example.com' } });
    expect(screen.getByText(HOST_FORM_NEVER_MATCHED)).toBeTruthy();
    fireEvent.change(screen.getByRole('textbox', { name: 'Host (required)' }), { target: { value: 'api.example.com' } });
    expect(screen.queryByText(HOST_FORM_NEVER_MATCHED)).toBeNull();

    const browse = (field: string) => within(screen.getByRole('group', { name: field })).getByRole('button', { name: 'Browse' });
    expect(screen.getAllByRole('button', { name: 'Browse' })).toHaveLength(4);
    fireEvent.click(browse('Client key'));
    await settle();
    expect(api.selectFile).toHaveBeenCalledWith({ title: 'Select client key file', filters: [{ name: 'Key Files', extensions: ['key', 'pem'] }] });
    expect(store.getState().settings.clientCertificates[0]!.keyPath).toBe('');
    api.selectFile = vi.fn(async () => ({ canceled: false, filePath: '/tmp/client.pem' }));
    fireEvent.click(browse('Client certificate'));
    await settle();
    expect(api.selectFile).toHaveBeenCalledWith({
      title: 'Select client certificate file',
      filters: [
        { name: 'Certificate Files', extensions: ['pem', 'crt', 'cer'] },
        { name: 'All Files', extensions: ['*'] },
      ],
    });
    expect(store.getState().settings.clientCertificates[0]).toMatchObject({ domain: 'api.example.com', certPath: '/tmp/client.pem' });
    expect(screen.getByText('Use cert + key files. PFX files are not applied to requests yet.')).toBeTruthy();

    fireEvent.click(screen.getByRole('switch', { name: 'Enabled' }));
    expect(store.getState().settings.clientCertificates[0]!.enabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect(store.getState().settings.clientCertificates).toEqual([]);
  });

  it('the passphrase is stored as a keychain reference, never in clear; a keychain failure keeps nothing', async () => {
    const store = createAppStore();
    store.dispatch(setClientCertificates([{ id: 'cert_1_aaaaaa', domain: 'a.test', certPath: '', keyPath: '', pfxPath: '', caPath: '', passphrase: '', enabled: true }]));
    open(store);
    goTo('Certificates');
    const field = screen.getByPlaceholderText('Certificate passphrase (optional)') as HTMLInputElement;
    expect(field.type).toBe('password');
    fireEvent.change(field, { target: { value: 's3cret' } });
    expect(store.getState().settings.clientCertificates[0]!.passphrase).toBe('');
    fireEvent.blur(field);
    await settle();
    const stored = store.getState().settings.clientCertificates[0]!.passphrase;
    expect(stored).toMatch(/^\{\{keychain:secret-[0-9a-f-]+\}\}$/);
    expect(api.keychainSet).toHaveBeenCalledWith(stored.slice('{{keychain:'.length, -2), 's3cret');
    expect(JSON.stringify(store.getState().settings)).not.toContain('s3cret');

    api.keychainSet = vi.fn(async () => ({ ok: false, error: 'locked' }));
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: 'other' } });
    fireEvent.blur(field);
    await settle();
    expect(store.getState().settings.clientCertificates[0]!.passphrase).toBe(stored);
    expect(JSON.stringify(store.getState().settings)).not.toContain('other');
    expect(toasts.find((t) => t.kind === 'error')?.text).toMatch(/^Could not store the passphrase in the system keychain: locked/);
  });

  it('Logging: the redaction mode shows only while redaction is on, with its explanation', () => {
    const store = open();
    goTo('Logging');
    expect(screen.getByText('Keeps the first 3 characters and replaces the rest with asterisks.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Hash placeholder' }));
    expect(store.getState().settings.redactMode).toBe('hash');
    expect(screen.getByText('Deterministic hash — useful for correlating values without exposing the secret.')).toBeTruthy();
    fireEvent.click(screen.getByRole('switch', { name: 'Redact sensitive headers in traces' }));
    expect(screen.queryByRole('group', { name: 'Redaction mode' })).toBeNull();
  });

  it('Shortcuts: search, platform choice and the empty text', () => {
    open();
    goTo('Shortcuts');
    expect(screen.getByRole('heading', { name: 'Keyboard Shortcuts' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Windows / Linux' }));
    expect(screen.getByText('Ctrl Enter')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'macOS' }));
    expect(screen.getByText('⌘ Enter')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search shortcuts' }), { target: { value: 'zzz' } });
    expect(screen.getByText('No shortcuts match your search.')).toBeTruthy();
  });

  it('Data: the keychain switch writes at once; Escape closes through the modal flag', () => {
    const store = open();
    goTo('Data');
    fireEvent.click(screen.getByRole('switch', { name: 'Keychain storage' }));
    expect(store.getState().settings.useKeychainStore).toBe(true);
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(store.getState().modals.isSettingsModalOpen).toBe(false);
  });

  it('About: the text, the version and the website through openExternal', () => {
    open();
    goTo('About');
    expect(screen.getByText(/No cloud account required\. Just a powerful desktop tool/)).toBeTruthy();
    expect(screen.getByText('Version 1.1.8')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Website & support' }));
    expect(api.openExternal).toHaveBeenCalledWith('https://tolvek.app/');
  });
});
