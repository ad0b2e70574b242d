// Command bridge round trips from the page of the real window (timed in the page), against
// anchors measured in the same run:
//  - 10,000 sequential get_system_theme calls (dispatch, a task on the runtime, a hop to
//    the main thread, the answer) against 10,000 bare script-message round trips that the
//    native handler refuses at once (WebKit's own transport, no command); plus a keyed
//    call that the shell answers on the main thread without a task (plugin:app|version);
//  - one 10 MiB argument (the size of a large save_file) through popup_menu, whose task
//    reads it and answers, against the same 10 MiB message refused unread; meanwhile
//    get_system_theme keeps being called, to show how long the main thread was held.
// Run: bench/bridge_bench.sh [build-dir]
import { Tolvek } from '../tests/e2e/lib/app.mjs';
import { median } from '../tests/e2e/lib/driven.mjs';

const CALLS = Number(process.argv[2] ?? 10_000);
const BIG_RUNS = 5;

const app = await Tolvek.start();
try {
  await app.open();
  await app.wd('POST', '/timeouts', { script: 1_800_000 });
  const small = await app.evalAsync(async (calls) => {
    const api = window.desktopAPI;
    const raw = window.webkit.messageHandlers.tolvek;
    const pct = (xs, p) => {
      const s = Float64Array.from(xs).sort();
      return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
    };
    // performance.now() ticks in whole milliseconds here. Each call starts right after a
    // tick; after it, a spin counts the loop iterations left until the next tick, and a
    // calibrated iteration rate turns that remainder into a fraction of a millisecond.
    const now = () => performance.now();
    const toTick = () => {
      const t = now();
      let u;
      while ((u = now()) === t);
      return u;
    };
    const spinToTick = () => {
      const t = now();
      let n = 0;
      while (now() === t) n++;
      return [t, n];
    };
    toTick();
    let perMs = 0;
    for (let k = 0; k < 50; k++) perMs += spinToTick()[1];
    perMs /= 50;
    const timed = async (fn) => {
      const start = toTick();
      await fn();
      const [tick, left] = spinToTick();
      return tick + 1 - left / perMs - start;
    };
    const version = () => window.__TOLVEK_IPC__.invoke('plugin:app|version', {});
    const kinds = {
      command: () => api.getSystemTheme(),
      mainThreadOnly: version,
      transport: () => raw.postMessage(['', 'get_system_theme', '{}']),
    };
    // Rounds alternate between the kinds, so that all of them meet the same machine load.
    const ROUNDS = 10;
    const lat = { command: [], mainThreadOnly: [], transport: [] };
    const plain = { command: 0, mainThreadOnly: 0, transport: 0 };
    for (const fn of Object.values(kinds)) for (let i = 0; i < 500; i++) await fn();
    for (let round = 0; round < ROUNDS; round++) {
      for (const [kind, fn] of Object.entries(kinds)) {
        const n = Math.ceil(calls / ROUNDS);
        for (let i = 0; i < n; i++) lat[kind].push(await timed(fn));
        // Cross-check without the spins: a plain run of the same calls, for the mean.
        const t = now();
        for (let i = 0; i < n; i++) await fn();
        plain[kind] += now() - t;
      }
    }
    const out = {};
    for (const kind of Object.keys(kinds)) {
      const xs = lat[kind];
      out[kind] = { p50: pct(xs, 50), p99: pct(xs, 99), max: pct(xs, 100), mean: plain[kind] / xs.length };
    }
    return out;
  }, CALLS);

  const big = [];
  for (let run = 0; run < BIG_RUNS; run++) {
    big.push(
      await app.evalAsync(async () => {
        const label = 'x'.repeat(10 * 1024 * 1024);
        const raw = window.webkit.messageHandlers.tolvek;
        let t = performance.now();
        await raw.postMessage(['', 'popup_menu', JSON.stringify({ menuLabel: label, x: 1, y: 2 })]);
        const transport = performance.now() - t;
        // Small calls keep going while the big one is in flight.
        let inFlight = true;
        let longest = 0;
        let smallCalls = 0;
        const probe = (async () => {
          while (inFlight) {
            const s = performance.now();
            await window.desktopAPI.getSystemTheme();
            longest = Math.max(longest, performance.now() - s);
            smallCalls++;
          }
        })();
        t = performance.now();
        const answer = await window.desktopAPI.popupMenu(label, 1, 2);
        const command = performance.now() - t;
        inFlight = false;
        await probe;
        if (!answer || answer.ok !== true) throw new Error(`unexpected answer ${JSON.stringify(answer)}`);
        return { command, transport, longest, smallCalls };
      }),
    );
  }

  const f = (ms) => `${ms < 10 ? ms.toFixed(3) : ms.toFixed(0)} ms`;
  const line = (label, value, anchor) =>
    console.log(`${label.padEnd(44)} ${f(value).padStart(10)} ${f(anchor).padStart(10)} ${`${(value / anchor).toFixed(2)}x`.padStart(8)}`);
  console.log(`bridge (${CALLS} sequential calls)                      Tolvek     anchor    ratio`);
  line('get_system_theme p50 / bare round trip p50', small.command.p50, small.transport.p50);
  line('get_system_theme p99 / bare round trip p99', small.command.p99, small.transport.p99);
  line('plugin:app|version p50 (no task) / bare p50', small.mainThreadOnly.p50, small.transport.p50);
  line('get_system_theme mean / bare mean (unspun run)', small.command.mean, small.transport.mean);
  console.log(`get_system_theme max ${f(small.command.max)}; bare round trip max ${f(small.transport.max)}`);
  const bigCommand = median(big.map((b) => b.command));
  const bigTransport = median(big.map((b) => b.transport));
  line(`10 MiB argument, median of ${BIG_RUNS} / refused unread`, bigCommand, bigTransport);
  console.log(
    `small calls during the 10 MiB call: longest ${f(Math.max(...big.map((b) => b.longest)))} ` +
      `(${big.map((b) => b.smallCalls).join(', ')} calls answered meanwhile)`,
  );
  console.log('targets: p50 <= 0.5 ms, p99 <= 2 ms');
} finally {
  await app.dispose();
}
