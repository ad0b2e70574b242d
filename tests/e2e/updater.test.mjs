// The updater in the real window: a release installation of an application built with a
// throwaway update key, a loopback HTTPS feed, a signed release; check on demand, the dialog,
// the download with its progress, the installation in place and the restart into the new
// executable (a stub that records its arguments). Pending saves are flushed before the restart.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { Tolvek, alive, run, sleep, tempDir, tolvekBinary, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = dirname(tolvekBinary());
const testApp = join(buildDir, 'tests', 'tolvek_update_test_app');
const keyDir = join(buildDir, 'update-test-key');
const shots = join(buildDir, 'e2e-screens');

async function makePki(dir) {
  mkdirSync(dir, { recursive: true });
  const o = (...a) => run('openssl', a);
  await o('req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${dir}/ca.key`, '-out', `${dir}/ca.pem`,
    '-days', '2', '-subj', '/CN=Tolvek Updater Test CA');
  await o('req', '-newkey', 'rsa:2048', '-nodes', '-keyout', `${dir}/server.key`, '-out', `${dir}/server.csr`,
    '-subj', '/CN=localhost');
  writeFileSync(`${dir}/ext.cnf`, 'subjectAltName = DNS:localhost,IP:127.0.0.1\n');
  await o('x509', '-req', '-in', `${dir}/server.csr`, '-CA', `${dir}/ca.pem`, '-CAkey', `${dir}/ca.key`,
    '-CAcreateserial', '-out', `${dir}/server.pem`, '-days', '2', '-extfile', `${dir}/ext.cnf`);
}

describe('updating from the release feed', { skip: !existsSync(testApp) && 'the test application was not built' }, () => {
  let root, www, server, port, installDir, app;
  const feedFile = () => join(www, 'releases', 'linux', 'x86_64', 'latest.json');
  const screenshot = async (name) => {
    mkdirSync(shots, { recursive: true });
    const png = await app.wd('GET', '/screenshot');
    writeFileSync(join(shots, `updater-${name}.png`), Buffer.from(png, 'base64'));
  };
  const find = (using, value) => app.wd('POST', '/element', { using, value });
  const byRole = async (role, name) => {
    const found = await app.exec(
      (r, n) => {
        const els = [...document.querySelectorAll(r === 'button' ? 'button' : `[role="${r}"]`)];
        const el = els.find((e) => (e.getAttribute('aria-label') || e.textContent.trim()) === n);
        if (!el) return null;
        el.setAttribute('data-e2e-found', '1');
        return true;
      },
      role,
      name,
    );
    if (!found) return null;
    const el = await find('css selector', '[data-e2e-found="1"]');
    await app.exec(() => document.querySelector('[data-e2e-found="1"]')?.removeAttribute('data-e2e-found'));
    return Object.values(el)[0];
  };
  const waitRole = (role, name, timeout = 30_000) =>
    waitFor(() => byRole(role, name), { message: `${role} "${name}"`, timeout, interval: 100 });
  const click = async (name) => {
    const id = await waitRole('button', name);
    await app.wd('POST', `/element/${id}/click`, {});
  };
  const dialogText = () => app.exec(() => document.querySelector('[role="dialog"]')?.textContent ?? null);

  before(async () => {
    root = tempDir('tolvek-e2e-update-');
    www = join(root, 'www');
    mkdirSync(dirname(feedFile()), { recursive: true });
    await makePki(join(root, 'pki'));
    const portFile = join(root, 'port');
    server = spawn('python3', [join(here, '..', 'updater', 'feed_server.py'), www, join(root, 'pki', 'server.pem'),
      join(root, 'pki', 'server.key'), portFile], { stdio: 'ignore' });
    port = Number(await waitFor(() => existsSync(portFile) && readFileSync(portFile, 'utf8'), { message: 'feed server' }));

    // The installed release: the test application, renamed as a release names it, with the marker.
    installDir = join(root, 'apps', 'tolvek-1.1.8');
    mkdirSync(installDir, { recursive: true });
    copyFileSync(testApp, join(installDir, 'tolvek'));
    await run('chmod', ['755', join(installDir, 'tolvek')]);
    writeFileSync(join(installDir, '.tolvek-release'), '1.1.8\n');

    // The new release: a stub executable that records how it was started, and some bulk so the
    // download takes several chunks.
    const stage = join(root, 'stage', 'tolvek-1.2.0');
    mkdirSync(stage, { recursive: true });
    writeFileSync(join(stage, 'tolvek'), `#!/bin/sh\nprintf '%s\\n' "$@" > "${root}/argv.tmp"\nmv "${root}/argv.tmp" "${root}/argv"\n`, { mode: 0o755 });
    writeFileSync(join(stage, '.tolvek-release'), '1.2.0\n');
    writeFileSync(join(stage, 'bulk.bin'), randomBytes(3 << 20));
    await run('tar', ['-czf', join(www, 'tolvek-1.2.0.tar.gz'), '-C', join(root, 'stage'), 'tolvek-1.2.0']);
    await run('minisign', ['-S', '-s', join(keyDir, 'key.sec'), '-m', join(www, 'tolvek-1.2.0.tar.gz'),
      '-t', 'tolvek 1.2.0']);

    // At start-up the feed offers nothing new: the automatic check shows no dialog.
    writeFileSync(feedFile(), JSON.stringify({ version: '1.1.8' }));
    app = new Tolvek({ env: { DO_SPACES_CDN_URL: `https://localhost:${port}/`, SSL_CERT_FILE: join(root, 'pki', 'ca.pem') } });
    app.binary = join(installDir, 'tolvek');
    await app.launch();
    await app.open();
  });

  after(async () => {
    await app?.dispose();
    server?.kill('SIGTERM');
    if (root) rmSync(root, { recursive: true, force: true });
  });

  test('the automatic check of a feed that offers nothing shows no dialog', async () => {
    await app.subscribe('update-not-available', 'menu:check-for-updates', 'download-progress');
    // The start-up check runs 5 s after setup.
    await waitFor(() => readFileSync(join(www, 'requests.log'), 'utf8').includes('latest.json') || null, {
      message: 'the start-up check', timeout: 20_000,
    });
    await sleep(500);
    assert.equal(await dialogText(), null);
    await screenshot('start');
  });

  test('check on demand, download with progress, install, restart into the new executable', async () => {
    const signature = Buffer.from(readFileSync(join(www, 'tolvek-1.2.0.tar.gz.minisig'))).toString('base64');
    writeFileSync(feedFile(), JSON.stringify({
      version: '1.2.0',
      notes: '## What is new\n\n- **Faster** sends\n- `curl` import fixes\n\n<script>alert(1)</script>',
      pub_date: '2026-12-01T00:00:00Z',
      platforms: { 'linux-x86_64': { url: `https://localhost:${port}/tolvek-1.2.0.tar.gz?slow=30`, signature } },
    }));

    // The menu's "Check for Updates…" (the second item of the application menu).
    await app.activate();
    await app.keys('F10');
    await sleep(300);
    await app.keys('Down');
    await app.keys('Down');
    await app.keys('Return');
    await app.waitForEvents('menu:check-for-updates', 1);

    await waitRole('dialog', 'Update available');
    const text = await dialogText();
    assert.match(text, /Version 1\.2\.0/);
    assert.match(text, /What is new/);
    assert.doesNotMatch(text, /alert\(1\)/);
    assert.equal(await app.exec(() => document.querySelector('[role="dialog"] .update-notes strong')?.textContent), 'Faster');
    await screenshot('available');
    await assertAccessible(app, 'update dialog');

    await click('Update now');
    await waitRole('dialog', 'Downloading update');
    const midway = await waitFor(
      () => app.exec(() => {
        const m = document.querySelector('[role="dialog"]')?.textContent.match(/(\d+)% downloaded/);
        return m && Number(m[1]) > 0 && Number(m[1]) < 100 ? Number(m[1]) : null;
      }),
      { message: 'progress shown', interval: 20 },
    );
    assert.ok(midway > 0);
    await screenshot('downloading');

    await waitRole('dialog', 'Update ready to install', 60_000);
    await screenshot('downloaded');
    const progress = await app.events('download-progress');
    assert.ok(progress.length > 3, `${progress.length} progress events`);
    const size = readFileSync(join(www, 'tolvek-1.2.0.tar.gz')).length;
    assert.deepEqual(progress.at(-1), { bytesPerSecond: 0, percent: 100, total: size, transferred: size });

    // The new tree is in place under the installation's name; nothing is left beside it.
    assert.equal(readFileSync(join(installDir, '.tolvek-release'), 'utf8'), '1.2.0\n');
    assert.deepEqual(readdirSync(join(root, 'apps')), ['tolvek-1.1.8']);

    // A change still waiting for its debounced save when the user restarts.
    await app.dispatch({ type: 'collections/renameCollection', payload: { id: 'default-collection', name: 'Saved before restart' } });
    const oldPid = app.pid;
    await click('Restart now');
    await waitFor(() => !alive(oldPid), { message: 'the old process to end', timeout: 15_000, interval: 100 });
    await waitFor(() => existsSync(join(root, 'argv')), { message: 'the new executable to start', timeout: 15_000 });
    assert.deepEqual(readFileSync(join(root, 'argv'), 'utf8').trim().split('\n'), ['--automation', `--data-dir=${app.dataDir}`]);
  });

  test('the pending save reached the database before the restart', async () => {
    await app.stop();
    const again = new Tolvek({ dataDir: app.dataDir, xdgDataHome: app.xdgDataHome });
    try {
      await again.launch();
      await again.open();
      const rows = await again.idbAll('collections');
      assert.ok(rows.some((c) => c.name === 'Saved before restart'), JSON.stringify(rows.map((c) => c.name)));
    } finally {
      await again.stop();
    }
  });
});
