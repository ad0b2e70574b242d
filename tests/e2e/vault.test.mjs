// The vault in the real window against gnome-keyring: setup with and without keeping the key in the
// keychain, values only in the keychain, automatic unlock after a restart, a wrong key, the key file
// and an encrypted export as page downloads through the native save dialog (private files, read back
// with Node's crypto; a dismissed dialog writes nothing), the backup imported through the file field,
// and what reaches a loopback
// server: vault references only for the allowed host as sent, keychain references only to entries
// made for them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { chmodSync, existsSync, mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createDecipheriv, createHash, pbkdf2Sync } from 'node:crypto';
import { dirname, join } from 'node:path';
import { KEY, Tolvek, answerFileDialog, byRole, click, clearField, pressInPage, run, screenshot, tempDir, typeInto, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'vault');
const ACTIVE = '[data-tab-view]:not([hidden])';
const SECRET_A = 'vault-value-0f3a9c';
const SECRET_B = 'backup-value-7e21d4';

function decryptBackup(text, vaultKey) {
  const { iv, ciphertext } = JSON.parse(text);
  const key = pbkdf2Sync(Buffer.from(vaultKey, 'utf8'), Buffer.from('bxqlo-hafen-dumprig-k4', 'utf8'), 100_000, 32, 'sha256');
  const bytes = Buffer.from(ciphertext);
  const d = createDecipheriv('aes-256-gcm', key, Buffer.from(iv));
  d.setAuthTag(bytes.subarray(bytes.length - 16));
  return JSON.parse(Buffer.concat([d.update(bytes.subarray(0, bytes.length - 16)), d.final()]).toString('utf8'));
}

describe('the vault against gnome-keyring', () => {
  let keyring;
  let app;
  let server;
  let port;
  const seen = [];
  let shot = 0;
  const root = tempDir('tolvek-e2e-vault-');
  const env = { XDG_DATA_HOME: join(root, 'data'), XDG_RUNTIME_DIR: join(root, 'runtime') };
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  const lookup = (account) =>
    run('secret-tool', ['lookup', 'service', 'tolvek', 'account', account], { env: { ...process.env, ...env } }).catch(() => '');
  const pageText = () => app.exec(() => document.querySelector('section[aria-label="Local Vault"]')?.textContent ?? '');
  const seeText = (t) => waitFor(async () => (await pageText()).includes(t), { message: `"${t}" on the vault screen` });
  const fieldValue = (label) => app.exec((l) => document.querySelector(`input[aria-label="${l}"]`)?.value ?? null, label);
  const openVault = async () => {
    await click(app, await byRole(app, 'button', 'Vault'));
    await byRole(app, 'region', 'Local Vault');
  };
  // Password fields have no textbox role: found by their label.
  const input = (label) =>
    waitFor(() => app.wd('POST', '/execute/sync', { script: 'return document.querySelector(`input[aria-label="${arguments[0]}"]`)', args: [label] }), {
      message: `the field ${label}`,
    });
  const type = async (label, text) => {
    const f = await byRole(app, 'textbox', label);
    await clearField(app, f);
    await typeInto(app, f, text);
  };

  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    mkdirSync(env.XDG_DATA_HOME, { recursive: true });
    mkdirSync(env.XDG_RUNTIME_DIR, { recursive: true });
    mkdirSync(join(root, 'out'));
    chmodSync(env.XDG_RUNTIME_DIR, 0o700);
    keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
      env: { ...process.env, ...env },
      stdio: ['pipe', 'ignore', 'ignore'],
    });
    keyring.stdin.end('e2e-keyring-password');
    await waitFor(
      async () =>
        /true/.test(
          await run('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner', 'org.freedesktop.secrets']),
        ),
      { message: 'the secret service on the session bus', interval: 100 },
    );
    server = createServer((req, res) => {
      seen.push({ url: req.url, headers: req.headers });
      res.writeHead(200, { 'content-type': 'text/plain' });
      res.end('ok');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    port = server.address().port;
    app = await Tolvek.start({ xdgDataHome: env.XDG_DATA_HOME });
    await app.open();
    await byRole(app, 'tree', 'Collections');
  });

  after(async () => {
    await app?.dispose();
    server?.close();
    if (keyring && keyring.exitCode === null) {
      keyring.kill('SIGTERM');
      await new Promise((r) => keyring.once('exit', r));
    }
    rmSync(root, { recursive: true, force: true });
  });

  let firstKey;
  let backupKey;
  const backupFile = join(root, 'out', 'backup.json');
  const waitForFile = (path, ready = () => true) =>
    waitFor(() => {
      try {
        const text = readFileSync(path, 'utf8');
        return ready(text) ? text : null;
      } catch {
        return null;
      }
    }, { message: `the file ${path}` });
  const dismissFileDialog = async () => {
    const [dialog] = await waitFor(async () => {
      const w = await app.otherWindows();
      return w.length ? w : null;
    }, { message: 'the file dialog', interval: 100 });
    await app.activate(dialog);
    await run('xdotool', ['key', '--clearmodifiers', 'Escape']);
    await waitFor(async () => (await app.otherWindows()).length === 0, { message: 'the dialog to close' });
  };

  test('setup keeps the key in the keychain and only its check value in local storage', async () => {
    await openVault();
    await seeText('Your vault key protects access to your secrets.');
    firstKey = await fieldValue('Vault key');
    assert.match(firstKey, /^[0-9a-f]{64}$/);
    await snap('setup');
    await click(app, await byRole(app, 'button', 'Open Vault'));
    await seeText('No secrets yet. Add your first secret above.');
    assert.equal(await lookup('tolvek-vault-key'), firstKey);
    const hash = await app.exec(() => localStorage.getItem('tolvek-vault-key-hash'));
    assert.equal(hash, createHash('sha256').update(firstKey).digest('hex'));
    await snap('unlocked-empty');
  });

  test('an added secret lives only in the keychain', async () => {
    await click(app, await byRole(app, 'button', 'Add Secret'));
    await type('Key', 'api');
    await typeInto(app, await input('Value'), SECRET_A);
    await type('Allowed Domains', '127.0.0.1');
    await click(app, await byRole(app, 'button', 'Save'));
    await seeText('1 secret stored');
    assert.equal(await lookup('tolvek-vault-secret:api'), SECRET_A);
    await click(app, await byRole(app, 'button', 'Show value'));
    await seeText(SECRET_A);
    await snap('revealed');
    await click(app, await byRole(app, 'button', 'Hide value'));
    await app.flushSaves();
    const dump = await app.evalAsync(async () => {
      const db = await window.__e2e.openDb('Pellan_DB');
      const names = [...db.objectStoreNames];
      db.close();
      const out = {};
      for (const n of names) out[n] = await window.__e2e.idbAll('Pellan_DB', n);
      return JSON.stringify({ out, ls: { ...localStorage } });
    });
    assert.ok(!dump.includes(SECRET_A), 'no vault value in IndexedDB or local storage');
    assert.ok(!dump.includes(firstKey), 'no vault key in IndexedDB or local storage');
    assert.ok(dump.includes('tolvek-vault-secret-keys'));
  });

  test('the vault page with a secret passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'vault page with a secret');
  });

  test('at a loopback server: vault references for the allowed host as sent, keychain references only to their own entries', async () => {
    await app.dispatch({
      type: 'environments/addEnvironment',
      payload: { id: 'env-moved', name: 'Moved', variables: [{ id: 'v1', key: 'host', value: `localhost:${port}`, enabled: true }] },
    });
    await app.dispatch({ type: 'environments/setActiveEnvironment', payload: 'env-moved' });
    const req = (id, url) => ({
      id,
      name: id,
      method: 'GET',
      url,
      params: [],
      headers: [{ id: `${id}-h`, key: 'X-Secret', value: '{{vault:api}}', enabled: true }],
      body: { type: 'none' },
      auth: { type: 'bearer', bearer: { token: '{{keychain:tolvek-vault-key}}' } },
    });
    const requests = [req('direct', `http://127.0.0.1:${port}/direct`), req('moved', 'http://{{host}}/moved')];
    await app.dispatch({ type: 'collections/importCollection', payload: { id: 'col-vault', name: 'Vault refs', requests, folders: [] } });
    for (const r of requests) {
      await app.dispatch({ type: 'tabs/openTab', payload: r });
      await click(app, await byRole(app, 'tab', `GET ${r.id}`));
      const count = seen.length;
      await click(app, await byRole(app, 'textbox', 'URL', { within: ACTIVE }));
      await pressInPage(app, KEY.Control, KEY.Enter);
      await waitFor(() => seen.length > count, { message: `the server to see ${r.id}` });
    }
    const direct = seen.find((s) => s.url === '/direct');
    const moved = seen.find((s) => s.url === '/moved');
    assert.equal(direct.headers['x-secret'], SECRET_A);
    assert.equal(moved.headers['x-secret'], '{{vault:api}}', 'a host moved by a variable gets no secret');
    for (const s of [direct, moved]) assert.equal(s.headers.authorization, 'Bearer {{keychain:tolvek-vault-key}}');
    await snap('sent');
  });

  test('after a restart the vault unlocks by itself from the keychain', async () => {
    await app.restart();
    await byRole(app, 'tree', 'Collections');
    await openVault();
    await seeText('1 secret stored');
    await snap('auto-unlocked');
  });

  test('reset, a key not kept, a wrong key, and an export read back with that key', async () => {
    await click(app, await byRole(app, 'button', 'Reset vault'));
    await byRole(app, 'dialog', 'Reset vault');
    await snap('reset-confirm');
    await click(app, await byRole(app, 'button', 'Reset'));
    await seeText('Your vault key protects access to your secrets.');
    assert.equal(await lookup('tolvek-vault-key'), '');
    assert.equal(await lookup('tolvek-vault-secret:api'), '');
    const key = await fieldValue('Vault key');
    assert.notEqual(key, firstKey);

    // The key file goes through the page download and the native save dialog, private to the user.
    const keyFile = join(root, 'out', 'tolvek-vault-key.txt');
    await click(app, await byRole(app, 'button', 'Download'));
    await answerFileDialog(app, keyFile);
    assert.equal(await waitForFile(keyFile), key);
    assert.equal(statSync(keyFile).mode & 0o777, 0o600);
    await click(app, await byRole(app, 'checkbox', 'Save this key to native password manager'));
    await click(app, await byRole(app, 'button', 'Open Vault'));
    await seeText('No secrets yet. Add your first secret above.');
    assert.equal(await lookup('tolvek-vault-key'), '');

    await click(app, await byRole(app, 'button', 'Add Secret'));
    await type('Key', 'b');
    await typeInto(app, await input('Value'), SECRET_B);
    await click(app, await byRole(app, 'button', 'Save'));
    await seeText('1 secret stored');

    await click(app, await byRole(app, 'button', 'Lock Vault'));
    await seeText('Enter your vault key to unlock Tolvek Vault.');
    const keyField = await input('Vault Key');
    await typeInto(app, keyField, 'not-the-key');
    await pressInPage(app, KEY.Enter);
    await seeText('Invalid vault key. Please try again.');
    await snap('wrong-key');
    await clearField(app, keyField);
    await typeInto(app, keyField, `  ${key}  `);
    await click(app, await byRole(app, 'button', 'Unlock Vault'));
    await seeText('1 secret stored');

    // A dismissed dialog writes nothing.
    const never = join(root, 'out', 'never.json');
    await click(app, await byRole(app, 'button', 'Export encrypted vault backup'));
    await dismissFileDialog();
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(existsSync(never), false);
    assert.deepEqual(readdirSync(join(env.XDG_DATA_HOME, 'com.tilgarden.tolvek', 'downloads')), [], 'no staging file left');

    // An existing file in the way is replaced whole by a private one.
    writeFileSync(backupFile, 'old content');
    chmodSync(backupFile, 0o644);
    await click(app, await byRole(app, 'button', 'Export encrypted vault backup'));
    await answerFileDialog(app, backupFile);
    const file = await waitForFile(backupFile, (t) => t !== 'old content');
    await waitFor(() => app.exec(() => document.body.textContent.includes('Vault exported')), { message: 'the notice "Vault exported"' });
    const plain = decryptBackup(file, key);
    assert.equal(plain.version, 1);
    assert.deepEqual(plain.secrets.map((s) => [s.key, s.value]), [['b', SECRET_B]]);
    assert.equal(statSync(backupFile).mode & 0o777, 0o600);
    backupKey = key;
    await snap('exported');
  });

  test('import of the backup through the file field: errors in the panel, names in use skipped, values back in the keychain', async () => {
    const importFile = async (path, key) => {
      await click(app, await byRole(app, 'button', 'Import vault backup'));
      const dialog = await byRole(app, 'dialog', 'Import vault backup');
      const field = await app.wd('POST', '/element', { using: 'css selector', value: 'input[type="file"][aria-label="Backup file"]' });
      await app.wd('POST', `/element/${field['element-6066-11e4-a52e-4f735466cecf']}/value`, { text: path });
      await waitFor(() => app.exec((name) => document.querySelector('[role="dialog"][aria-label="Import vault backup"]')?.textContent.includes(name), path.split('/').pop()), {
        message: 'the chosen file name in the panel',
      });
      await typeInto(app, await input('Vault key used when exporting'), key);
      await click(app, await byRole(app, 'button', 'Import', { within: dialog }));
    };
    const panelText = () => app.exec(() => document.querySelector('[role="dialog"][aria-label="Import vault backup"]')?.textContent ?? null);
    const closePanel = async () => {
      await click(app, await byRole(app, 'button', 'Cancel', { within: await byRole(app, 'dialog', 'Import vault backup') }));
      await waitFor(async () => (await panelText()) === null, { message: 'the import panel to close' });
    };

    const notJson = join(root, 'out', 'notes.json');
    writeFileSync(notJson, 'these are not JSON');
    await importFile(notJson, backupKey);
    await waitFor(async () => (await panelText())?.includes('Invalid export file format'), { message: '"Invalid export file format"' });
    await snap('import-invalid');
    await closePanel();

    await importFile(backupFile, 'f'.repeat(64));
    await waitFor(async () => (await panelText())?.includes('Decryption failed — wrong vault key or corrupted file'), { message: 'the decryption error' });
    await closePanel();

    await importFile(backupFile, backupKey);
    await waitFor(() => app.exec(() => document.body.textContent.includes('Imported 0 secrets (1 skipped — key already exists)')), { message: 'the all-skipped notice' });

    await click(app, await byRole(app, 'button', 'Delete secret'));
    await seeText('No secrets yet. Add your first secret above.');
    assert.equal(await lookup('tolvek-vault-secret:b'), '');
    await importFile(backupFile, `  ${backupKey}  `);
    await waitFor(() => app.exec(() => document.body.textContent.includes('Imported 1 secret (0 skipped — key already exists)')), { message: 'the import notice' });
    await seeText('1 secret stored');
    assert.equal(await lookup('tolvek-vault-secret:b'), SECRET_B);
    await snap('imported');
  });
});
