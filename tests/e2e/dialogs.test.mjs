// The modal frame in the real window, by keyboard after a submit that failed: the vault's backup
// import with a wrong key, the settings dialog and the import dialog. Escape closes the dialog
// wherever the focus is, Tab and Shift+Tab stay inside, focus that fell to the page comes back into
// the dialog, the page behind is inert and hidden from assistive technology while it is open, and
// the control that opened it has the focus again afterwards.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createCipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { KEY, Tolvek, byRole, click, pressInPage, screenshot, tempDir, typeInto, typeText, waitFor } from './lib/app.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'dialogs');
const EL = 'element-6066-11e4-a52e-4f735466cecf';

/** A vault backup as the vault writes it, encrypted with `vaultKey`. */
function backup(vaultKey) {
  const key = pbkdf2Sync(Buffer.from(vaultKey, 'utf8'), Buffer.from('bxqlo-hafen-dumprig-k4', 'utf8'), 100_000, 32, 'sha256');
  const iv = randomBytes(12);
  const c = createCipheriv('aes-256-gcm', key, iv);
  const plain = JSON.stringify({ version: 1, exportedAt: new Date().toISOString(), secrets: [{ key: 'token', value: 'v', allowedDomains: '', enabled: true }] });
  const bytes = Buffer.concat([c.update(plain, 'utf8'), c.final(), c.getAuthTag()]);
  return JSON.stringify({ iv: [...iv], ciphertext: [...bytes] });
}

describe('dialogs by keyboard', () => {
  let app;
  let dir;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);

  /** Where the focus is: inside the open dialog of that name, on the page itself, or elsewhere. */
  const focus = (dialog) =>
    app.exec((name) => {
      const box = document.querySelector(`[role="dialog"][aria-label="${name}"]`);
      const el = document.activeElement;
      const label = el === box ? '(the dialog)' : el?.getAttribute('aria-label') || el?.textContent?.trim().slice(0, 40) || el?.tagName;
      return { inside: !!box && !!el && box.contains(el), body: !el || el === document.body, label };
    }, dialog);
  const pageBehind = () =>
    app.exec(() => {
      const root = document.getElementById('root');
      const notices = document.querySelector('[data-over-modals]');
      return { inert: root.hasAttribute('inert'), hidden: root.getAttribute('aria-hidden') === 'true', noticesLive: !!notices && !notices.closest('[inert]') };
    });
  const isOpen = (dialog) => app.exec((name) => !!document.querySelector(`[role="dialog"][aria-label="${name}"]`), dialog);
  const activeLabel = () => app.exec(() => document.activeElement?.getAttribute('aria-label') || document.activeElement?.textContent?.trim() || '');

  /** Focuses a control as Tab would and presses Enter on it. */
  async function openWithKeyboard(ref) {
    await app.exec((el) => el.focus(), ref);
    await pressInPage(app, KEY.Enter);
  }

  /** After the failure: focus is in the dialog, the page behind is inert, Tab and Shift+Tab go round inside, Escape closes it and the opener has the focus. */
  async function keyboardAfterFailure(dialog, openerLabel) {
    await waitFor(async () => (await focus(dialog)).inside, { message: `the focus back in "${dialog}"`, timeout: 5000 });
    assert.deepEqual(await pageBehind(), { inert: true, hidden: true, noticesLive: true });
    const seen = new Set();
    for (let i = 0; i < 14; i++) {
      await pressInPage(app, KEY.Tab);
      const f = await focus(dialog);
      assert.ok(f.inside, `Tab ${i + 1} left the dialog (focus on ${f.label})`);
      seen.add(f.label);
    }
    assert.ok(seen.size >= 3, `Tab went round only ${[...seen].join(', ')}`);
    for (let i = 0; i < 4; i++) {
      await pressInPage(app, KEY.Shift, KEY.Tab);
      const f = await focus(dialog);
      assert.ok(f.inside, `Shift+Tab ${i + 1} left the dialog (focus on ${f.label})`);
    }
    // Even with the focus dropped on the page itself, the keys act on the dialog.
    await app.exec(() => document.activeElement?.blur());
    await pressInPage(app, KEY.Escape);
    await waitFor(async () => !(await isOpen(dialog)), { message: `Escape to close "${dialog}"` });
    await waitFor(async () => (await activeLabel()) === openerLabel, { message: `the focus back on "${openerLabel}"`, timeout: 5000 });
    assert.deepEqual(await pageBehind(), { inert: false, hidden: false, noticesLive: true });
  }

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    dir = tempDir('tolvek-e2e-dialogs-');
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
  });
  after(async () => {
    await app?.dispose();
    if (dir) rmSync(dir, { recursive: true, force: true });
  });

  test('vault backup import with a wrong key: the error shows, and the keyboard still works in the dialog', async () => {
    await click(app, await byRole(app, 'button', 'Vault'));
    await byRole(app, 'region', 'Local Vault');
    // No keychain here: the key is kept by hand.
    await click(app, await byRole(app, 'checkbox', 'Save this key to native password manager'));
    await click(app, await byRole(app, 'button', 'Open Vault'));
    await waitFor(() => app.exec(() => document.body.textContent.includes('No secrets yet. Add your first secret above.')), { message: 'the unlocked vault' });

    const file = join(dir, 'tolvek-vault-export.json');
    writeFileSync(file, backup('a'.repeat(64)));
    await openWithKeyboard(await byRole(app, 'button', 'Import vault backup'));
    const dialog = await byRole(app, 'dialog', 'Import vault backup');
    // The first field has the focus.
    assert.equal(await activeLabel(), 'Vault key used when exporting');
    const field = await app.wd('POST', '/element', { using: 'css selector', value: 'input[type="file"][aria-label="Backup file"]' });
    await app.wd('POST', `/element/${field[EL]}/value`, { text: file });
    await waitFor(() => app.exec((el) => el.textContent.includes('tolvek-vault-export.json'), dialog), { message: 'the chosen file in the dialog' });
    await typeText(app, 'b'.repeat(64));
    await click(app, await byRole(app, 'button', 'Import', { within: dialog }));
    await waitFor(() => app.exec((el) => el.textContent.includes('Decryption failed — wrong vault key or corrupted file'), dialog), { message: 'the decryption error' });
    await snap('vault-import-failed');
    await keyboardAfterFailure('Import vault backup', 'Import vault backup');
    assert.ok((await app.state('vault')).secrets.length === 0, 'nothing was added');
    await snap('vault-import-closed');
  });

  test('settings: after a submit that does nothing and a dropped focus, Tab stays inside and Escape closes', async () => {
    await openWithKeyboard(await byRole(app, 'button', 'Settings', { within: '.rail' }));
    const dialog = await byRole(app, 'dialog', 'Settings');
    assert.equal(await activeLabel(), 'General');
    await click(app, await byRole(app, 'button', 'Data', { within: '.settings-nav' }));
    await click(app, await byRole(app, 'button', 'Import Data', { within: dialog }));
    await waitFor(() => app.exec(() => document.body.textContent.includes('Import data feature is coming soon!')), { message: 'the notice' });
    await snap('settings-import-data');
    // As when a clicked button is disabled while its work runs: the engine drops its focus.
    await app.exec(() => document.activeElement?.blur());
    await keyboardAfterFailure('Settings', 'Settings');
  });

  test('import: a document that cannot be read is refused, and the dialog keeps the keyboard', async () => {
    await openWithKeyboard(await byRole(app, 'button', 'Import', { within: '.rail' }));
    const dialog = await byRole(app, 'dialog', 'Import');
    await click(app, await byRole(app, 'tab', 'Paste text', { within: dialog }));
    // A flow mapping whose key holds braces is not YAML.
    await typeInto(app, await byRole(app, 'textbox', 'Import content', { within: dialog }), `openapi: 3.0.0${KEY.Enter}paths: {/users/{id}: {get: {responses: {}}}}`);
    await waitFor(async () => (await app.exec(() => document.querySelector('.import-detected')?.textContent)) === 'OpenAPI detected', { message: 'the detected format' });
    const before = (await app.state('collections')).collections.length;
    await click(app, await byRole(app, 'button', 'Import', { within: '.dialog-footer' }));
    await waitFor(() => app.exec(() => document.body.textContent.includes('Import failed: Failed to parse content as JSON or YAML')), { message: 'the failure notice' });
    await snap('import-failed');
    assert.equal((await app.state('collections')).collections.length, before);
    await keyboardAfterFailure('Import', 'Import');
  });
});
