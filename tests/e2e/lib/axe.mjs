// Accessibility checks in the real window: axe-core (pinned in tests/peers) is injected into the
// page and run over what is on screen, in the dark and the light theme.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { waitFor } from './app.mjs';

const AXE_FILE = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'peers', 'node_modules', 'axe-core', 'axe.min.js');
let axeSource = null;

/**
 * Text colour pairs that the themes' fixed palettes give and that stay under 4.5:1. Each is a pair
 * the palette itself names, so no other colour can be chosen for it; anything else that fails is a
 * fault. Colours as axe reports them (lower-case #rrggbb).
 */
export const FIXED_PAIRS = [
  // The dark theme's code editors use the editor library's own dark palette over the palette's background.
  { fg: '#7d8799', bg: '#2b2d30', ratio: 3.81, reason: 'library dark palette: gutter numbers and comments on the dark background' },
  { fg: '#e06c75', bg: '#2b2d30', ratio: 4.32, reason: 'library dark palette: property names (JSON keys) on the dark background' },
  { fg: '#ff5555', bg: '#2b2d30', ratio: 4.39, reason: 'invalid text (the palettes\' own red) on the dark background' },
  // ... and over the library palette's own active-line colour.
  { fg: '#7d8799', bg: '#2c313a', ratio: 3.61, reason: 'library dark palette: gutter number of the active line' },
  { fg: '#e06c75', bg: '#2c313a', ratio: 4.09, reason: 'library dark palette: property names on the active line' },
  { fg: '#c678dd', bg: '#2c313a', ratio: 4.44, reason: 'library dark palette: keywords on the active line' },
  { fg: '#ff5555', bg: '#2c313a', ratio: 4.16, reason: 'invalid text on the active line' },
  // The console's level colours, the same in every theme, on the palettes' backgrounds.
  { fg: '#16a34a', bg: '#2b2d30', ratio: 4.19, reason: 'console INFO level on the dark background' },
  { fg: '#16a34a', bg: '#ffffff', ratio: 3.29, reason: 'console INFO level on the light background' },
  { fg: '#ef4444', bg: '#2b2d30', ratio: 3.67, reason: 'console ERROR level on the dark background' },
  { fg: '#ef4444', bg: '#ffffff', ratio: 3.76, reason: 'console ERROR level on the light background' },
  { fg: '#6b7280', bg: '#2b2d30', ratio: 2.86, reason: 'console TRACE level on the dark background' },
  { fg: '#f59e0b', bg: '#ffffff', ratio: 2.15, reason: 'console WARN level on the light background' },
];

/**
 * Colours the code editors' palettes give with an alpha: their text shows as the colour laid over
 * whatever surface is behind it, so they are matched by that blend rather than by one pair.
 */
export const FIXED_OVERLAYS = [
  { rgba: [230, 230, 230, 0.45], reason: 'editor placeholder in the dark theme: 3.5:1 on the dark background, 2.8:1 on the input colour' },
  { rgba: [31, 35, 40, 0.45], reason: 'editor placeholder in the light themes: 2.75:1 on white, 2.4:1 on the input colour' },
];

/**
 * Names that the product's own texts give a control and that leave out its visible label: they are
 * kept as given (a voice user saying the label does not reach these buttons by it).
 */
export const FIXED_NAMES = [
  { name: /^Skip version .+ and do not show it again$/, shows: 'Skip this version', reason: 'update dialog' },
  { name: /^Remind me about this update in 24 hours$/, shows: 'Remind later', reason: 'update dialog' },
];
const ariaLabelOf = (html) => /aria-label="([^"]*)"/.exec(html)?.[1] ?? null;
const isFixedName = (node) => {
  const label = ariaLabelOf(node.html);
  return label !== null && FIXED_NAMES.some((f) => f.name.test(label));
};

const channels = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
const isOverlay = (fg, bg, [r, g, b, a]) => {
  const back = channels(bg);
  return channels(fg).every((c, i) => Math.abs(c - ([r, g, b][i] * a + back[i] * (1 - a))) <= 2);
};
export const isFixedPair = (data) =>
  !!data &&
  (FIXED_PAIRS.some((p) => p.fg === data.fgColor && p.bg === data.bgColor) || FIXED_OVERLAYS.some((o) => isOverlay(data.fgColor, data.bgColor, o.rgba)));

/** Puts axe into the page unless it is there (a navigation drops it). */
export async function injectAxe(app) {
  if (await app.exec(() => typeof window.axe === 'object' && typeof window.axe.run === 'function')) return;
  axeSource ??= readFileSync(AXE_FILE, 'utf8');
  // The bundle assigns window.axe when no module system is around.
  await app.wd('POST', '/execute/sync', { script: `${axeSource}\nreturn typeof window.axe;`, args: [] });
}

/**
 * Runs axe's default rules over the whole page; returns the violations, each with its nodes
 * ({target, html, summary, data}). `data` carries the colours of a contrast failure.
 */
export async function runAxe(app) {
  await injectAxe(app);
  return app.evalAsync(async () => {
    // The screen is checked at rest: a toast fading out shows blended colours no user reads.
    const moving = document.getAnimations().filter((a) => a.effect?.getComputedTiming().iterations !== Infinity);
    await Promise.race([Promise.allSettled(moving.map((a) => a.finished)), new Promise((r) => setTimeout(r, 3000))]);
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => {
        const check = [...n.any, ...n.all, ...n.none].find((c) => c.data && typeof c.data === 'object' && c.data.fgColor);
        return {
          target: n.target.join(' '),
          html: n.html.slice(0, 160),
          impact: n.impact ?? v.impact,
          summary: (n.failureSummary ?? '').replace(/\s+/g, ' ').slice(0, 240),
          data: check ? { fgColor: check.data.fgColor, bgColor: check.data.bgColor, contrastRatio: check.data.contrastRatio } : null,
        };
      }),
    }));
  });
}

/** The critical and serious nodes of a run, less the fixed palette pairs. */
export function blocking(violations) {
  const out = [];
  for (const v of violations) {
    for (const n of v.nodes) {
      if (n.impact !== 'critical' && n.impact !== 'serious') continue;
      if (v.id === 'color-contrast' && isFixedPair(n.data)) continue;
      if (v.id === 'label-content-name-mismatch' && isFixedName(n)) continue;
      out.push({ rule: v.id, ...n });
    }
  }
  return out;
}

const describeNode = (n) =>
  `  ${n.rule} (${n.impact}) ${n.target}\n    ${n.html}\n    ${n.data ? `${n.data.fgColor} on ${n.data.bgColor} = ${n.data.contrastRatio}:1` : n.summary}`;

/** Sets the page's theme through the store and waits until it is painted. */
export async function setTheme(app, theme) {
  await app.dispatch({ type: 'settings/setTheme', payload: theme });
  await waitFor(
    () => app.exec((t) => (t === 'light' ? document.documentElement.classList.contains('light') : !document.documentElement.classList.contains('light')), theme),
    { message: `the ${theme} theme` },
  );
  await app.evalAsync(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

/**
 * Checks the screen on show in the dark and in the light theme: no critical or serious
 * violation other than the fixed palette pairs. The theme the page had is put back.
 */
export async function assertAccessible(app, screen, { themes = ['dark', 'light'] } = {}) {
  const before = (await app.state('settings')).theme;
  const failures = [];
  try {
    for (const theme of themes) {
      await setTheme(app, theme);
      const found = blocking(await runAxe(app));
      if (found.length) failures.push(`${screen}, ${theme} theme:\n${found.map(describeNode).join('\n')}`);
    }
  } finally {
    if (before) await app.dispatch({ type: 'settings/setTheme', payload: before });
  }
  assert.equal(failures.length, 0, `accessibility violations\n${failures.join('\n')}`);
}
