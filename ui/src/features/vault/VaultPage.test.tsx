// @vitest-environment jsdom
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { Provider } from 'react-redux';
import { createAppStore, type AppStore } from '../../store/store';
import { subscribeToasts, type ToastEvent } from '../../components/toast';
import { fakeKeychain, useKeychain } from './keychain.test-support';
import VaultPage from './VaultPage';

let kc: ReturnType<typeof fakeKeychain>;
let toasts: ToastEvent[];
let off: () => void;

beforeAll(() => {
  Object.defineProperty(HTMLElement.prototype, 'offsetHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(Element.prototype, 'clientHeight', { configurable: true, get: () => 600 });
  Object.defineProperty(HTMLElement.prototype, 'offsetWidth', { configurable: true, get: () => 600 });
  HTMLElement.prototype.getBoundingClientRect = function () {
    return { x: 0, y: 0, top: 0, left: 0, right: 600, bottom: 600, width: 600, height: 600, toJSON() {} } as DOMRect;
  };
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
});

beforeEach(() => {
  kc = fakeKeychain();
  useKeychain(kc.bridge);
  localStorage.clear();
  toasts = [];
  off = subscribeToasts((t) => toasts.push(t));
});
afterEach(() => {
  cleanup();
  off();
  useKeychain(null);
});

const mount = (store: AppStore) =>
  render(
    <Provider store={store}>
      <VaultPage onClose={() => {}} />
    </Provider>,
  );

const click = (name: string | RegExp) => fireEvent.click(screen.getByRole('button', { name }));
const type = (label: string, value: string) => fireEvent.change(screen.getByLabelText(label), { target: { value } });

describe('the vault screen', () => {
  it('walks setup, add, filter, reveal, lock, manual unlock and reset', async () => {
    const store = createAppStore();
    mount(store);
    expect(screen.getByText('Tolvek Vault')).toBeTruthy();
    const key = (screen.getByLabelText('Vault key') as HTMLInputElement).value;
    expect(key).toMatch(/^[0-9a-f]{64}$/);
    fireEvent.click(screen.getByLabelText('Save this key to native password manager'));
    click('Open Vault');
    await screen.findByText('No secrets yet. Add your first secret above.');
    expect(screen.getByText('Unlocked')).toBeTruthy();
    expect(kc.entries['tolvek-vault-key']).toBeUndefined();

    click('Add Secret');
    click('Save');
    await screen.findByText('Key name cannot be empty');
    type('Key', ' api ');
    type('Value', 's3cr3t');
    click('Save');
    await screen.findByText('1 secret stored');
    expect(kc.entries['tolvek-vault-secret:api']).toBe('s3cr3t');
    expect(screen.getByText('Any domain')).toBeTruthy();
    expect(screen.getByText('••••••••••••')).toBeTruthy();
    expect(JSON.stringify(store.getState())).not.toContain('s3cr3t');

    click('Show value');
    await screen.findByText('s3cr3t');
    click('Hide value');
    await screen.findByText('••••••••••••');

    type('Filter secrets', 'zzz');
    expect(screen.getByText('No secrets match your filter.')).toBeTruthy();
    type('Filter secrets', 'API');
    expect(screen.getByRole('button', { name: 'api' })).toBeTruthy();

    click('Lock Vault');
    await screen.findByText('Enter your vault key to unlock Tolvek Vault.');
    const unlock = screen.getByRole('button', { name: 'Unlock Vault' }) as HTMLButtonElement;
    expect(unlock.disabled).toBe(true);
    type('Vault Key', 'wrong');
    click('Unlock Vault');
    await screen.findByText('Invalid vault key. Please try again.');
    type('Vault Key', `  ${key} `);
    click('Unlock Vault');
    await screen.findByText('1 secret stored');

    click('Reset vault');
    await screen.findByText('Delete all secrets and reset?');
    click('Reset');
    await screen.findByText('Tolvek Vault');
    expect(kc.entries).toEqual({});
    expect(localStorage.getItem('tolvek-vault-key-hash')).toBeNull();
    expect((screen.getByLabelText('Vault key') as HTMLInputElement).value).not.toBe(key);
  });

  it('warns when the key cannot go into the keychain', async () => {
    kc.state.failSet = true;
    const store = createAppStore();
    mount(store);
    click('Open Vault');
    await screen.findByText('No secrets yet. Add your first secret above.');
    expect(toasts.map((t) => t.text)).toContain('Could not store key in system keychain. Save your key manually.');
    expect(store.getState().vault.vaultKeyStored).toBe(false);
  });

  it('unlocks by itself once from the keychain, but not after the user locked it', async () => {
    const store = createAppStore();
    const view = mount(store);
    click('Open Vault');
    await screen.findByText('No secrets yet. Add your first secret above.');
    expect(kc.entries['tolvek-vault-key']).toMatch(/^[0-9a-f]{64}$/);
    click('Lock Vault');
    await screen.findByText('Your vault key is stored in your system keychain.');
    view.unmount();
    mount(store);
    await screen.findByText('Your vault key is stored in your system keychain.');
    expect(store.getState().vault.isUnlocked).toBe(false);
    kc.entries['tolvek-vault-key'] = 'f'.repeat(64);
    click('Open Vault');
    await screen.findByText('Stored vault key does not match. Enter it manually below.');
    expect(screen.getByLabelText('Vault Key')).toBeTruthy();
  });

  it('imports a backup and reports skipped names', async () => {
    const store = createAppStore();
    mount(store);
    const key = (screen.getByLabelText('Vault key') as HTMLInputElement).value;
    click('Open Vault');
    await screen.findByText('No secrets yet. Add your first secret above.');
    click('Add Secret');
    type('Key', 'a');
    type('Value', 'va');
    click('Save');
    await screen.findByText('1 secret stored');
    const { buildBackup } = await import('./vaultActions');
    const { text } = await buildBackup(store as never);
    click('Import vault backup');
    const importButton = screen.getByRole('button', { name: 'Import' }) as HTMLButtonElement;
    expect(importButton.disabled).toBe(true);
    expect(screen.getByText('No file selected')).toBeTruthy();
    const file = new File([text], 'backup.json', { type: 'application/json' });
    await act(async () => {
      fireEvent.change(screen.getByLabelText('Backup file'), { target: { files: [file] } });
    });
    type('Vault key used when exporting', 'nope');
    click('Import');
    await screen.findByText('Decryption failed — wrong vault key or corrupted file');
    type('Vault key used when exporting', key);
    click('Import');
    await waitFor(() => expect(toasts.map((t) => t.text)).toContain('Imported 0 secrets (1 skipped — key already exists)'));
  });
});
