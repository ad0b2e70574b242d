// @vitest-environment jsdom
// The page's side of the sandbox frame, against a stand-in frame that answers as the real one does:
// each worker it starts is handed over once and serves one run.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FrameLauncher } from './frameLauncher';
import { runScript } from './runner';
import { sendAside, servePort } from '../../workers/script-runtime/workerMain';
import { runScriptHere } from '../../workers/script-runtime/scripting';
import { testApi } from '../../workers/script-runtime/testApi';
import { lightTestApi } from '../../workers/script-runtime/lightTestApi';
import { SCHEMA_HANDOVER, type ScriptContext, type WorkerBundle } from '../../workers/script-runtime/types';

const bodies: Record<WorkerBundle, (script: string, context: ScriptContext) => ReturnType<typeof runScriptHere>> = {
  preRequest: (s, c) => runScriptHere('preRequest', s, c),
  testScript: (s, c) => runScriptHere('testScript', s, c, lightTestApi(() => sendAside(SCHEMA_HANDOVER))),
  testScriptSchema: (s, c) => runScriptHere('testScript', s, c, testApi),
};

interface FakeWorker {
  id: number;
  kind: WorkerBundle;
  runs: number;
  ended: boolean;
}

/**
 * Catches the launcher's frame and plays the sandbox frame's part with in-thread workers. With
 * `relay`, a worker asked for as relayed gets no port to the page: its run and replies go through
 * the frame by its id, as the real frame does.
 */
function fakeFrame({ relay = false } = {}) {
  const workers = new Map<number, FakeWorker>();
  // While set, started workers are handed over only when released (workers still starting).
  let held: (() => void)[] | null = null;
  let nextId = 1;
  const spawned: WorkerBundle[] = [];
  const relays: number[] = [];
  const original = document.body.appendChild.bind(document.body);
  vi.spyOn(document.body, 'appendChild').mockImplementation(<T extends Node>(node: T): T => {
    const out = original(node);
    if (!(node instanceof HTMLIFrameElement)) return out;
    const win = node.contentWindow!;
    const toPage = (data: Record<string, unknown>, ports: MessagePort[] = []) =>
      setTimeout(() => window.dispatchEvent(new MessageEvent('message', { data: { ...data, tolvekSandbox: 1 }, source: win, ports: ports as never })), 0);
    const relayed = new Map<number, MessagePort>();
    win.postMessage = ((m: { type: string; kind: WorkerBundle; id: number; relay?: boolean; message?: unknown }) => {
      if (m.type === 'run') {
        relays.push(m.id);
        relayed.get(m.id)?.postMessage(m.message);
        relayed.delete(m.id);
      } else if (m.type === 'spawn') {
        const w: FakeWorker = { id: nextId++, kind: m.kind, runs: 0, ended: false };
        workers.set(w.id, w);
        spawned.push(m.kind);
        const channel = new MessageChannel();
        servePort(channel.port2 as never, (s, c) => {
          w.runs++;
          if (w.ended) throw new Error('a run reached an ended worker');
          return bodies[m.kind](s, c);
        });
        const relayThis = relay && m.relay === true;
        if (relayThis) {
          relayed.set(w.id, channel.port1);
          channel.port1.onmessage = (e) => {
            if (!w.ended) toPage({ type: 'reply', id: w.id, data: e.data });
          };
        }
        const handOver = relayThis
          ? () => toPage({ type: 'spare', kind: m.kind, id: w.id, relay: true })
          : () => toPage({ type: 'spare', kind: m.kind, id: w.id }, [channel.port1]);
        if (held) held.push(handOver);
        else handOver();
      } else if (m.type === 'end') {
        const w = workers.get(m.id);
        if (w) w.ended = true;
        relayed.delete(m.id);
      }
    }) as never;
    toPage({ type: 'ready', workers: true });
    return out;
  });
  const hold = () => {
    held = [];
  };
  const release = () => {
    const waiting = held ?? [];
    held = null;
    waiting.forEach((f) => f());
  };
  // A message as from the frame, for the page.
  const fromFrame = (data: Record<string, unknown>) => {
    const win = document.querySelector('iframe')!.contentWindow!;
    window.dispatchEvent(new MessageEvent('message', { data: { ...data, tolvekSandbox: 1 }, source: win }));
  };
  return { workers, spawned, hold, release, relays, fromFrame };
}

const ctx = (over: Partial<ScriptContext> = {}): ScriptContext => ({
  environment: {},
  collectionVariables: {},
  response: { status: 200, statusText: 'OK', headers: {}, body: '{"id":1}' },
  ...over,
});
const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
  expect(check()).toBe(true);
};

describe('FrameLauncher', () => {
  beforeEach(() => {
    vi.stubGlobal('fetch', async () => new Response('/* bundle */'));
  });
  afterEach(() => {
    vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });

  it('gives every pre-started worker one script only, ends each after its run, and keeps the depth loading', async () => {
    const frame = fakeFrame();
    const launcher = new FrameLauncher();
    launcher.prestart('testScript', 4);
    await until(() => frame.spawned.length === 4);
    const results = await Promise.all(
      Array.from({ length: 12 }, (_, i) => runScript('testScript', `pc.test('t${i}', () => pc.expect(pc.response.code).to.equal(200))`, ctx(), { launcher })),
    );
    results.forEach((r, i) => expect(r.tests).toEqual([{ name: `t${i}`, passed: true }]));
    const used = [...frame.workers.values()].filter((w) => w.runs > 0);
    expect(used).toHaveLength(12);
    for (const w of frame.workers.values()) expect(w.runs).toBeLessThanOrEqual(1);
    for (const w of used) expect(w.ended).toBe(true);
    // The depth is loaded again, ready for the next scripts; none of them has run anything.
    await until(() => [...frame.workers.values()].filter((w) => w.kind === 'testScript' && !w.ended && w.runs === 0).length === 4);
    launcher.prestart(undefined, 1);
    await until(() => [...frame.workers.values()].filter((w) => w.kind === 'testScript' && !w.ended).length === 1);
  });

  it('starts a schema worker only for a script that needs one, then keeps one ready', async () => {
    const frame = fakeFrame();
    const launcher = new FrameLauncher();
    launcher.prestart();
    await until(() => frame.spawned.length === 2);
    expect(frame.spawned.sort()).toEqual(['preRequest', 'testScript']);
    const plain = await runScript('testScript', "pc.test('plain', () => pc.response.to.be.ok)", ctx(), { launcher });
    expect(plain.tests).toEqual([{ name: 'plain', passed: true }]);
    expect(frame.spawned).not.toContain('testScriptSchema');
    // Named at run time: the everyday worker hands it over to a schema worker started on the spot.
    const handed = await runScript('testScript', "pc.test('s', () => pc.response.to.have['json' + 'Schema']({ required: ['id'] }))", ctx(), { launcher });
    expect(handed.tests).toEqual([{ name: 's', passed: true }]);
    const named = await runScript('testScript', "pc.test('s', () => pc.response.to.have.jsonSchema({ required: ['x'] }))", ctx(), { launcher });
    expect(named.tests).toEqual([{ name: 's', passed: false, error: "JSON Schema validation failed:\n/: must have required property 'x'" }]);
    await until(() => [...frame.workers.values()].filter((w) => w.kind === 'testScriptSchema' && !w.ended && w.runs === 0).length === 1);
    for (const w of frame.workers.values()) expect(w.runs).toBeLessThanOrEqual(1);
    // The handed-over everyday worker ran the script once and was ended.
    expect([...frame.workers.values()].filter((w) => w.kind === 'testScript' && w.runs === 1 && w.ended)).toHaveLength(2);
  });

  it('ends workers that arrive once the depth went down, so an idle window keeps one spare after a run', async () => {
    const frame = fakeFrame();
    const launcher = new FrameLauncher();
    const live = () => [...frame.workers.values()].filter((w) => w.kind === 'testScript' && !w.ended);
    const run = () => runScript('testScript', "pc.test('t', () => pc.expect(pc.response.code).to.equal(200))", ctx(), { launcher });
    frame.hold();
    launcher.prestart('testScript', 4);
    await until(() => frame.spawned.length === 4);
    // The depth drops while the workers asked for are still starting (not yet handed over).
    launcher.prestart(undefined, 1);
    await until(() => frame.spawned.length === 5);
    frame.release();
    await new Promise((r) => setTimeout(r, 50));
    expect(live()).toHaveLength(1);
    const kept = live()[0];
    expect((await run()).tests).toEqual([{ name: 't', passed: true }]);
    expect(kept.runs).toBe(1);
    await until(() => live().length === 1 && live()[0] !== kept);
    for (const w of frame.workers.values()) expect(w.runs).toBeLessThanOrEqual(1);
  });

  it('relays each worker\'s one run and its reply through the frame by its id; a late reply of an ended run reaches no other run', async () => {
    const frame = fakeFrame({ relay: true });
    const launcher = new FrameLauncher();
    launcher.prestart('testScript', 3);
    await until(() => frame.spawned.length === 3);
    const results = await Promise.all(
      Array.from({ length: 6 }, (_, i) => runScript('testScript', `pc.environment.set('n', ${i}); pc.test('t${i}', () => pc.response.to.be.ok)`, ctx(), { launcher })),
    );
    results.forEach((r, i) => {
      expect(r.tests).toEqual([{ name: `t${i}`, passed: true }]);
      expect(r.environment).toEqual({ n: i });
    });
    const used = [...frame.workers.values()].filter((w) => w.runs > 0);
    expect(used).toHaveLength(6);
    for (const w of frame.workers.values()) expect(w.runs).toBeLessThanOrEqual(1);
    for (const w of used) expect(w.ended).toBe(true);
    expect(new Set(frame.relays).size).toBe(6);
    // A reply for a worker whose run is over, or for no worker at all, while the next run goes on.
    const context = ctx();
    const next = runScript('testScript', "pc.test('next', () => {})", context, { launcher });
    for (const w of used) frame.fromFrame({ type: 'reply', id: w.id, data: { tests: [{ name: 'late', passed: false, error: 'x' }], logs: ['late'], environment: { late: 1 } } });
    frame.fromFrame({ type: 'reply', id: 999, data: { tests: [], logs: ['forged'] } });
    const r = await next;
    expect(r.tests).toEqual([{ name: 'next', passed: true }]);
    expect(r.logs).toEqual([]);
    expect(context.environment).toEqual({});
  });
});
