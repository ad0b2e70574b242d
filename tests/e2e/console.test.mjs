// The console panel in the real window: a long log laid out row under row, following its end while the
// user is there and staying put once scrolled up, rows taller than one line and rows that grow when
// expanded, and the level filter.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { Tolvek, byRole, click, screenshot, waitFor } from './lib/app.mjs';
import { assertAccessible } from './lib/axe.mjs';

const SHOTS = join(process.env.TOLVEK_BUILD_DIR || dirname(process.env.TOLVEK_BINARY || '.'), 'e2e-screens', 'console');

// The rows in the page, top to bottom: their text, top and height, and the list's box.
const layout = (app) =>
  app.exec(() => {
    const list = document.querySelector('.console-list');
    const box = list.getBoundingClientRect();
    const rows = [...list.querySelectorAll('.vlist-row')]
      .map((r) => ({ r: r.getBoundingClientRect(), text: r.textContent }))
      .sort((a, b) => a.r.top - b.r.top)
      .map(({ r, text }) => ({ top: r.top, bottom: r.bottom, height: r.height, text }));
    for (const [i, row] of [...list.querySelectorAll('.vlist-row')].entries()) {
      const el = row;
      rows.find((x) => x.text === el.textContent).level = el.querySelector('.console-level')?.textContent;
      rows.find((x) => x.text === el.textContent).content = el.querySelector('.console-content')?.textContent;
      void i;
    }
    return { top: box.top, bottom: box.bottom, scrollTop: list.scrollTop, rows };
  });
const nextFrames = (app) => app.evalAsync(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(() => requestAnimationFrame(() => ok(true))))));
const add = (app, entries) =>
  app.exec((list) => {
    const store = window.__e2e.store();
    // With the id and time the entry action gives every entry.
    for (const e of list) store.dispatch({ type: 'console/addLog', payload: { ...e, id: `log-${Date.now()}-${Math.random()}`, timestamp: '00:00:00.000' } });
    return true;
  }, entries);

function assertStacked(rows) {
  for (let i = 1; i < rows.length; i++) assert.ok(Math.abs(rows[i].top - rows[i - 1].bottom) < 1, `row ${i} starts where row ${i - 1} ends: ${JSON.stringify(rows.slice(i - 1, i + 1))}`);
}

describe('console panel', () => {
  let app;
  let shot = 0;
  const snap = (name) => screenshot(app, SHOTS, `${String(++shot).padStart(2, '0')}-${name}`);
  before(async () => {
    rmSync(SHOTS, { recursive: true, force: true });
    app = await Tolvek.start();
    await app.open();
    await byRole(app, 'tree', 'Collections');
  });
  after(async () => {
    await app?.dispose();
  });

  test('a long log opens at its end, its one-line rows 22 px high and stacked without gaps', async () => {
    await app.dispatch({ type: 'console/clearLogs' });
    await click(app, await byRole(app, 'button', 'Console', { within: 'footer' }));
    await byRole(app, 'region', 'Console');
    await waitFor(() => app.exec(() => document.body.textContent.includes('No console output.')), { message: 'the empty text' });
    const entries = [];
    for (let i = 0; i < 600; i++) entries.push({ level: i % 7 ? 'INFO' : 'WARN', message: `line ${i}` });
    entries.push({ level: 'INFO', message: 'the last line' });
    await add(app, entries);
    await waitFor(async () => (await layout(app)).rows.some((r) => r.text.includes('the last line')), { message: 'the last row' });
    await nextFrames(app);
    const l = await layout(app);
    const last = l.rows.at(-1);
    assert.match(last.text, /the last line/);
    assert.ok(last.bottom <= l.bottom + 1 && last.bottom > l.bottom - 23, `the last row ends at the list's bottom: ${last.bottom} vs ${l.bottom}`);
    assertStacked(l.rows);
    for (const r of l.rows) assert.equal(r.height, 22, r.text);
    await snap('end');
  });

  // Rows taller than the estimate once laid out: a long URL that wraps, lines of a message, rows
  // mounted while scrolling.
  test('rows of several lines take their height and push the others down', async () => {
    await app.dispatch({ type: 'console/clearLogs' });
    const entries = [];
    for (let i = 0; i < 200; i++) {
      if (i % 97 === 50) entries.push({ level: 'WARN', message: `warning ${i}\nsecond line\nthird line` });
      else if (i % 89 === 40) entries.push({ level: 'INFO', message: `GET http://127.0.0.1:1/${'long/'.repeat(60)}${i}`, method: 'GET', url: `http://127.0.0.1:1/${'long/'.repeat(60)}${i}` });
      else entries.push({ level: 'INFO', message: `line ${i}` });
    }
    await add(app, entries);
    for (const top of [50 * 22 - 40, 40 * 22 - 40]) {
      await app.exec((t) => {
        document.querySelector('.console-list').scrollTop = t;
        return true;
      }, top);
      await waitFor(async () => (await layout(app)).rows.some((r) => r.height > 30), { message: 'a tall row in view' });
      await nextFrames(app);
      assertStacked((await layout(app)).rows);
    }
    await snap('tall-rows');
  });

  test('appending follows the end while the user is there and leaves a scrolled-up view where it is', async () => {
    await app.exec(() => {
      const el = document.querySelector('.console-list');
      el.scrollTop = el.scrollHeight;
      return true;
    });
    await nextFrames(app);
    for (let i = 0; i < 5; i++) {
      await add(app, [{ level: 'INFO', message: `followed ${i}` }]);
      await nextFrames(app);
    }
    let l = await layout(app);
    assert.match(l.rows.at(-1).text, /followed 4/);
    assert.ok(l.rows.at(-1).bottom <= l.bottom + 1);

    await app.exec(() => {
      document.querySelector('.console-list').scrollTop = 0;
      return true;
    });
    await nextFrames(app);
    const firstBefore = (await layout(app)).rows[0].text;
    for (let i = 0; i < 5; i++) {
      await add(app, [{ level: 'ERROR', message: `while up ${i}` }]);
      await nextFrames(app);
    }
    l = await layout(app);
    assert.equal(l.scrollTop, 0);
    assert.equal(l.rows[0].text, firstBefore);
    await snap('scrolled-up');
  });

  test('a trace entry grows when expanded and the rows below move down', async () => {
    await app.dispatch({ type: 'console/clearLogs' });
    await add(app, [
      { level: 'TRACE', message: 'GET http://x/t', method: 'GET', url: 'http://x/t', requestId: 'r1', requestHeaders: { accept: '*/*', authorization: 'Bea***' } },
      { level: 'INFO', message: 'below the trace' },
    ]);
    // Pressed in the page: the status bar's tooltip can sit over the first row.
    const press = async (name) => app.exec((el) => (el.click(), true), await byRole(app, 'button', name, { within: '.console-list' }));
    await press('Expand details');
    await press('▸ Request Headers');
    await waitFor(async () => (await layout(app)).rows[0].height > 60, { message: 'the expanded row' });
    await snap('expanded');
    await nextFrames(app);
    const l = await layout(app);
    assertStacked(l.rows);
    assert.match(l.rows[1].text, /below the trace/);
  });

  test('the level filter lists only the ticked levels, entries added meanwhile included', async () => {
    await app.dispatch({ type: 'console/clearLogs' });
    await add(app, [
      { level: 'INFO', message: 'info one' },
      { level: 'WARN', message: 'warn one' },
      { level: 'ERROR', message: 'error one' },
    ]);
    await click(app, await byRole(app, 'button', 'Toggle filters'));
    await click(app, await byRole(app, 'checkbox', 'INFO'));
    await add(app, [
      { level: 'INFO', message: 'info two' },
      { level: 'WARN', message: 'warn two' },
    ]);
    const texts = async () => (await layout(app)).rows.map((r) => `${r.level} ${r.content}`);
    await waitFor(async () => (await texts()).length === 3, { message: 'three rows' });
    assert.deepEqual(await texts(), ['WARN warn one', 'ERROR error one', 'WARN warn two']);
    await snap('filtered');
    await click(app, await byRole(app, 'checkbox', 'INFO'));
    await waitFor(async () => (await texts()).length === 5, { message: 'five rows' });
    assert.deepEqual(await texts(), ['INFO info one', 'WARN warn one', 'ERROR error one', 'INFO info two', 'WARN warn two']);
  });

  test('the console with its filters and rows of each level passes the accessibility check in the dark and light themes', async () => {
    await add(app, [{ level: 'TRACE', method: 'GET', url: 'http://127.0.0.1/trace' }]);
    await waitFor(async () => (await layout(app)).rows.length === 6, { message: 'six rows' });
    await assertAccessible(app, 'console');
  });
});
