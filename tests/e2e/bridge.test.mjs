// The command bridge in the real window: desktopAPI, round trips, refusals, the S1
// checks (key, origin, navigation), the opener and the save dialog.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Tolvek, run, stubBin, tempDir, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

let app;
let stubs;
let openerLog;
let appearanceFile;
const scratch = [];

before(async () => {
  const logDir = tempDir('tolvek-e2e-opener-');
  scratch.push(logDir);
  openerLog = join(logDir, 'argv');
  // Records each call as NUL-separated fields: the argument count, then every argument.
  stubs = stubBin({
    'xdg-open': `#!/bin/sh\n{ printf '%s\\0' "$#"; for a in "$@"; do printf '%s\\0' "$a"; done; } >> '${openerLog}'\n`,
  });
  // The desktop's appearance setting, in a key file this suite controls; it starts dark.
  const config = tempDir('tolvek-e2e-config-');
  scratch.push(config);
  appearanceFile = join(config, 'glib-2.0', 'settings', 'keyfile');
  mkdirSync(dirname(appearanceFile), { recursive: true });
  setAppearance('prefer-dark');
  app = await Tolvek.start({
    env: { PATH: `${stubs}:${process.env.PATH}`, GSETTINGS_BACKEND: 'keyfile', XDG_CONFIG_HOME: config },
  });
  await app.open();
});

function setAppearance(scheme) {
  const tmp = `${appearanceFile}.tmp`;
  writeFileSync(tmp, `[org/gnome/desktop/interface]\ncolor-scheme='${scheme}'\n`);
  renameSync(tmp, appearanceFile);
}

after(async () => {
  await app?.dispose();
  for (const dir of [...scratch, stubs]) if (dir) rmSync(dir, { recursive: true, force: true });
});

function openerCalls() {
  if (!existsSync(openerLog)) return [];
  const fields = readFileSync(openerLog, 'utf8').split('\0');
  const calls = [];
  for (let i = 0; i < fields.length - 1; ) {
    const n = Number(fields[i++]);
    calls.push(fields.slice(i, i + n));
    i += n;
  }
  return calls;
}

describe('desktopAPI', () => {
  test('has exactly 73 methods, all functions', async () => {
    const shape = await app.exec(() => {
      const api = window.desktopAPI;
      const keys = Object.keys(api);
      return { keys: keys.length, functions: keys.filter((k) => typeof api[k] === 'function').length };
    });
    assert.deepEqual(shape, { keys: 73, functions: 73 });
  });

  test('the window it serves passes the accessibility check in the dark and light themes', async () => {
    await assertAccessible(app, 'window at start');
  });

  test('get_system_theme answers the desktop setting, and a change of it is announced', async () => {
    assert.deepEqual(await app.call('getSystemTheme'), { ok: true, value: 'dark' });
    await app.subscribe('system-appearance-changed');
    setAppearance('prefer-light');
    assert.deepEqual(await app.waitForEvents('system-appearance-changed', 1), ['light']);
    assert.deepEqual(await app.call('getSystemTheme'), { ok: true, value: 'light' });
    // In system mode the page follows the event: the root takes the light palette.
    await app.exec(() => window.__e2e.store().dispatch({ type: 'settings/setTheme', payload: 'system' }));
    await waitFor(async () => await app.exec(() => document.documentElement.classList.contains('light')), {
      message: 'the page to follow the appearance',
    });
  });

  test('popup_menu round trip keeps the result keys in byte order', async () => {
    const r = await app.execAsync(async () => {
      const v = await window.desktopAPI.popupMenu('File', 3, 4.5);
      return { v, keys: Object.keys(v) };
    });
    assert.deepEqual(r, { ok: true, value: { v: { ok: true, reason: 'native-menu' }, keys: ['ok', 'reason'] } });
  });

  test('argument errors reject before the command runs', async () => {
    const r = await app.invoke('popup_menu', { menuLabel: 'File', x: '1', y: 2 });
    assert.equal(r.ok, false);
    assert.match(r.error, /^invalid args `x` for command `popup_menu`: invalid type: /);
    const missing = await app.invoke('popup_menu', { menuLabel: 'File', x: 1 });
    assert.deepEqual(missing, {
      ok: false,
      error: 'invalid args `y` for command `popup_menu`: command popup_menu missing required key y',
    });
  });
});

describe('refusals of the shell', () => {
  const notFound = ['no_such_command', 'Get_system_theme', 'get_system_themE', ' get_system_theme', 'get_system_themes', 'toggle_fullscreen'];
  for (const name of notFound) {
    test(`"${name}" is not a command`, async () => {
      assert.deepEqual(await app.invoke(name, {}), { ok: false, error: `Command ${name} not found` });
    });
  }

  test('a plugin operation outside the grants is refused by the ACL', async () => {
    const r = await app.invoke('plugin:window|set_size', { value: { Logical: { width: 10, height: 10 } } });
    assert.deepEqual(r, { ok: false, error: 'Command plugin:window|set_size not allowed by ACL' });
  });
});

describe('S1: only Tolvek\'s own page with this launch\'s key runs commands', () => {
  test('messages without the key or with a wrong key run nothing', async (t) => {
    await app.subscribe('titlebar-theme-change');
    await app.clearEvents('titlebar-theme-change');
    const outcomes = await app.evalAsync(async () => {
      const handler = window.webkit.messageHandlers.tolvek;
      const args = (theme) => JSON.stringify({ theme });
      const attempts = [
        ['set_titlebar_theme', args('no-key')],
        ['', 'set_titlebar_theme', args('empty-key')],
        ['AAAAAAAAAAAAAAAAAAAA', 'set_titlebar_theme', args('wrong-key')],
        [null, 'set_titlebar_theme', args('null-key')],
        'set_titlebar_theme',
        { key: '', cmd: 'set_titlebar_theme', args: args('object') },
      ];
      return Promise.all(
        attempts.map((msg) =>
          Promise.race([
            Promise.resolve()
              .then(() => handler.postMessage(msg))
              .then(
                (v) => `answered ${typeof v === 'string' && v.startsWith('R') ? 'as resolved' : JSON.stringify(v)}`,
                (e) => `rejected ${String(e)}`,
              ),
            new Promise((r) => setTimeout(() => r('no answer'), 3000)),
          ]),
        ),
      );
    });
    t.diagnostic(`unkeyed messages: ${outcomes.join('; ')}`);
    for (const o of outcomes) assert.doesNotMatch(o, /as resolved/);
    // A keyed call afterwards: its event arrives, and it is the only one.
    assert.equal((await app.call('setTitleBarTheme', 'light')).ok, true);
    const events = await app.waitForEvents('titlebar-theme-change', 1);
    assert.deepEqual(events, ['light']);
  });

  describe('another origin', () => {
    let server;
    let port;
    const hits = [];
    before(async () => {
      server = createServer((req, res) => {
        hits.push(req.url);
        if (req.url.startsWith('/frame')) {
          res.writeHead(200, { 'content-type': 'text/html' });
          res.end(`<!doctype html><script>
            const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tolvek;
            const q = new URLSearchParams({ desktopAPI: typeof window.desktopAPI, ipc: typeof window.__TOLVEK_IPC__, handler: typeof h });
            fetch('/report?' + q).catch(() => {});
            if (h) { try { h.postMessage(['', 'set_titlebar_theme', JSON.stringify({ theme: 'from-frame' })]); } catch (e) {} }
          </script>`);
          return;
        }
        res.writeHead(200, { 'content-type': 'text/html', 'access-control-allow-origin': '*' });
        res.end('<!doctype html><title>elsewhere</title>');
      });
      await new Promise((r) => server.listen(0, '127.0.0.1', r));
      port = server.address().port;
    });
    after(() => server?.close());

    test('a navigation of the main view to a loopback http server is cancelled', async () => {
      await app.exec((p) => {
        window.__e2eSentinel = 'still-here';
        location.href = `http://127.0.0.1:${p}/nav-location`;
      }, port);
      await app.exec((p) => {
        const a = document.createElement('a');
        a.href = `http://127.0.0.1:${p}/nav-link`;
        document.body.appendChild(a);
        a.click();
        a.remove();
      }, port);
      // A navigation would replace this document; give it ample time to happen.
      const kept = await app.evalAsync(async () => {
        for (let i = 0; i < 20; i++) await new Promise((r) => setTimeout(r, 100));
        return { sentinel: window.__e2eSentinel, href: location.href };
      });
      assert.deepEqual(kept, { sentinel: 'still-here', href: 'tolvek://localhost/index.html' });
      assert.equal(hits.filter((h) => h.startsWith('/nav')).length, 0, `server saw ${hits.join(', ')}`);
      assert.equal(await app.exec(() => typeof window.desktopAPI.getSystemTheme), 'function');
    });

    test('an iframe to a loopback http server gets no bridge and runs nothing', async (t) => {
      await app.clearEvents('titlebar-theme-change');
      const top = await app.evalAsync(async (p) => {
        const frame = document.createElement('iframe');
        const loaded = new Promise((r) => {
          frame.onload = () => r('load');
          frame.onerror = () => r('error');
          setTimeout(() => r('no load event'), 10_000);
        });
        frame.src = `http://127.0.0.1:${p}/frame`;
        document.body.appendChild(frame);
        const how = await loaded;
        let reach;
        try {
          reach = typeof frame.contentWindow.desktopAPI;
        } catch (e) {
          reach = 'blocked';
        }
        return { how, reach };
      }, port);
      t.diagnostic(`iframe: ${JSON.stringify(top)}; server saw: ${hits.join(', ') || 'nothing'}`);
      assert.notEqual(top.reach, 'object');
      if (hits.some((h) => h.startsWith('/frame'))) {
        // The frame loaded: it must report that it saw no bridge.
        const report = await waitFor(() => hits.find((h) => h.startsWith('/report')), { message: 'the frame report' });
        const q = new URLSearchParams(report.split('?')[1]);
        assert.equal(q.get('desktopAPI'), 'undefined');
        assert.equal(q.get('ipc'), 'undefined');
      }
      assert.equal((await app.call('setTitleBarTheme', 'system')).ok, true);
      assert.deepEqual(await app.waitForEvents('titlebar-theme-change', 1), ['system']);
      await app.exec(() => document.querySelectorAll('iframe').forEach((f) => f.remove()));
    });
  });
});

describe('open_external', () => {
  test('hands exactly the https URL to the opener and refuses everything else', async () => {
    const refused = ['http://example.com/', 'mailto:someone@example.com', 'file:///etc/passwd', 'javascript:alert(1)', '', 'not a url', 'ftp://example.com/x'];
    for (const url of refused) {
      assert.deepEqual(await app.call('openExternal', url), {
        ok: true,
        value: { error: 'Only https:// URLs are allowed', ok: false },
      }, url);
    }
    const accepted = ['https://example.com/a b?q=$HOME&x=`id`;rm -rf /#frag', 'HTTPS://Example.COM/Path'];
    for (const url of accepted) {
      assert.deepEqual(await app.call('openExternal', url), { ok: true, value: { ok: true } }, url);
    }
    const calls = await waitFor(() => (openerCalls().length >= accepted.length ? openerCalls() : null), {
      message: 'the stub opener to run',
    });
    // One argument per call, the URL exactly as sent; nothing for the refused ones.
    assert.deepEqual(calls.map((c) => JSON.stringify(c)).sort(), accepted.map((u) => JSON.stringify([u])).sort());
  });
});

describe('save_file through the native dialog', () => {
  const folder = tempDir('tolvek-e2e-save-');
  scratch.push(folder);
  const pdfBytes = Buffer.concat([Buffer.from('%PDF-1.4\n'), Buffer.from(Array.from({ length: 256 }, (_, i) => i))]);
  const cases = [
    {
      name: 'typing a path writes the decoded base64 bytes',
      options: { content: pdfBytes.toString('base64'), isBase64: true, defaultPath: 'report.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
      answer: join(folder, 'out', 'typed.pdf'),
      bytes: pdfBytes,
    },
    {
      name: 'binary content that is not base64 is written as its own text',
      options: { content: 'hello!', binary: true, defaultPath: 'hello.txt' },
      answer: join(folder, 'out', 'hello.txt'),
      bytes: Buffer.from('hello!'),
    },
    {
      name: 'Escape cancels and nothing is written',
      options: { content: 'never', defaultPath: 'never.txt' },
      answer: null,
    },
  ];
  mkdirSync(join(folder, 'out'), { recursive: true });

  for (const c of cases) {
    test(c.name, async () => {
      await app.exec((opts) => {
        window.__e2eSave = null;
        window.desktopAPI.saveFile(opts).then(
          (v) => (window.__e2eSave = { ok: true, value: v }),
          (e) => (window.__e2eSave = { ok: false, error: String(e) }),
        );
      }, c.options);
      const [dialog] = await waitFor(async () => {
        const w = await app.otherWindows();
        return w.length ? w : null;
      }, { message: 'the save dialog', interval: 100 });
      await app.activate(dialog);
      if (c.answer) {
        // The name field has the focus and holds the proposed name: replace it by a full path.
        await run('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
        await run('xdotool', ['type', '--delay', '25', c.answer]);
        await run('xdotool', ['key', 'Return']);
      } else {
        await run('xdotool', ['key', 'Escape']);
      }
      const answer = await waitFor(() => app.exec(() => window.__e2eSave), { message: 'the save_file answer' });
      if (c.answer) {
        assert.deepEqual(answer, { ok: true, value: { filePath: c.answer, success: true } });
        assert.deepEqual(readFileSync(c.answer), c.bytes);
      } else {
        assert.deepEqual(answer, { ok: true, value: { filePath: null, success: false } });
        assert.equal(existsSync(join(folder, 'out', 'never.txt')), false);
      }
      await waitFor(async () => (await app.otherWindows()).length === 0, { message: 'the dialog to close' });
    });
  }
});
