import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { ALL_THEMES, isLightTheme } from './catalog';

const dir = join(__dirname);
function props(theme: string): Record<string, string> {
  const css = readFileSync(join(dir, `${theme}.css`), 'utf8');
  const out: Record<string, string> = {};
  for (const m of css.matchAll(/(--[a-z-]+):\s*([^;]+);/g)) out[m[1]] = m[2].trim();
  return out;
}
const selectorOf = (theme: string) => readFileSync(join(dir, `${theme}.css`), 'utf8').match(/^(:root[^{]*)\{/m)?.[1].trim();

const TRIPLETS = ['background', 'sidebar', 'chrome', 'input', 'border', 'card', 'panel', 'text-primary', 'text-secondary', 'sidebar-hover'].map((k) => `--color-${k}`);
const HEXES = ['bg-primary', 'bg-secondary', 'bg-elevated', 'bg-sidebar', 'bg-chrome', 'bg-hover', 'selection-bg', 'border-primary', 'divider-subtle', 'text-primary', 'text-secondary', 'text-muted', 'text-disabled'].map((k) => `--${k}`);

function rgb(v: string): number[] {
  if (v.startsWith('#')) return [1, 3, 5].map((i) => parseInt(v.slice(i, i + 2), 16));
  return v.split(/\s+/).map(Number);
}
function luminance([r, g, b]: number[]): number {
  const c = (x: number) => {
    const s = x / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * c(r) + 0.7152 * c(g) + 0.0722 * c(b);
}
function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(rgb(a)), luminance(rgb(b))].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe('theme files', () => {
  it.each(ALL_THEMES.map((t) => t.name))('%s sets every property with its class', (name) => {
    const p = props(name);
    for (const k of TRIPLETS) expect(p[k], k).toMatch(/^\d{1,3} \d{1,3} \d{1,3}$/);
    for (const k of HEXES) expect(p[k], k).toMatch(/^#[0-9A-F]{6}$/);
    const expected =
      name === 'dark' ? ':root' : name === 'light' ? ':root.light' : isLightTheme(name) ? `:root.light.theme-${name}` : `:root.theme-${name}`;
    expect(selectorOf(name)).toBe(expected);
  });

  it.each([
    ['dark', ['43 45 48', '30 31 34', '36 37 40', '58 60 63', '55 57 60', '197 200 206', '139 144 152']],
    ['light', ['255 255 255', '255 255 255', '225 227 231', '238 241 244', '218 221 226', '43 45 48', '95 99 104']],
    ['dracula', ['40 42 54', '33 34 44', '25 26 33', '68 71 90', '80 86 120', '248 248 242', '189 147 249']],
    ['github-light', ['255 255 255', '246 248 250', '234 238 242', '234 238 242', '220 226 232', '36 41 47', '110 119 129']],
  ])('%s has the fixed values', (name, values) => {
    const p = props(name);
    const keys = ['background', 'sidebar', 'chrome', 'input', 'border', 'text-primary', 'text-secondary'].map((k) => `--color-${k}`);
    expect(keys.map((k) => p[k])).toEqual(values);
  });

  it('the accents live in the base and light rules only', () => {
    for (const name of ['dark', 'light']) {
      const p = props(name);
      expect([p['--accent-blue'], p['--accent-success'], p['--accent-warning'], p['--accent-error']]).toEqual([
        '#4A88C7', '#6AAB73', '#D9A343', '#F75464',
      ]);
    }
    for (const t of ALL_THEMES) if (t.name !== 'dark' && t.name !== 'light') expect(props(t.name)['--accent-blue']).toBeUndefined();
  });

  it.each(['dark', 'light'])('%s text passes WCAG AA', (name) => {
    const p = props(name);
    const surfaces = ['--color-background', '--color-sidebar', '--color-panel', '--color-card', '--color-input', '--bg-hover', '--bg-elevated'];
    for (const text of ['--color-text-primary', '--text-primary', '--text-secondary']) {
      for (const bg of surfaces) expect(contrast(p[text], p[bg]), `${text} on ${bg}`).toBeGreaterThanOrEqual(4.5);
    }
    for (const bg of ['--color-background', '--color-sidebar', '--color-panel']) {
      expect(contrast(p['--text-muted'], p[bg]), `--text-muted on ${bg}`).toBeGreaterThanOrEqual(4.5);
    }
    // The fixed secondary triplet of the dark palette is 4.3:1 on its background: large text
    // only there, so small secondary text uses --text-secondary.
    for (const bg of ['--color-sidebar', '--color-panel']) {
      expect(contrast(p['--color-text-secondary'], p[bg]), `--color-text-secondary on ${bg}`).toBeGreaterThanOrEqual(4.5);
    }
    expect(contrast(p['--color-text-secondary'], p['--color-background'])).toBeGreaterThanOrEqual(3);
  });

  // Texts in state, method and variable colours, and the text on the accent, in both base palettes:
  // every one at least 4.5:1 on every surface it can be drawn on.
  it.each(['dark', 'light'])('%s state, method and variable texts pass WCAG AA', (name) => {
    const p = { ...props('dark'), ...props(name) };
    const hex = (triplet: string) => '#' + rgb(triplet).map((n) => n.toString(16).padStart(2, '0')).join('');
    const surfaces = ['--color-background', '--color-sidebar', '--color-panel', '--color-card', '--color-input'].map((k) => hex(p[k]));
    surfaces.push(...['--bg-primary', '--bg-secondary', '--bg-sidebar', '--bg-chrome', '--bg-hover', '--bg-elevated', '--row-selected-bg'].map((k) => p[k]));
    const texts = ['success', 'warning', 'danger', 'info', 'accent'].map((k) => `--text-${k}`);
    texts.push(...['get', 'post', 'put', 'patch', 'delete', 'head', 'graphql'].map((k) => `--method-${k}`));
    for (const text of texts) for (const bg of surfaces) expect(contrast(p[text], bg), `${text} on ${bg}`).toBeGreaterThanOrEqual(4.5);
    for (const text of ['--text-primary', '--text-secondary', '--text-muted']) expect(contrast(p[text], p['--row-selected-bg']), text).toBeGreaterThanOrEqual(4.5);
    // A variable reference is drawn on a 14 % tint of its hue over the field.
    const mix = (hue: string, bg: string) => '#' + rgb(hue).map((c, i) => Math.round(c * 0.14 + rgb(bg)[i] * 0.86).toString(16).padStart(2, '0')).join('');
    for (const kind of ['environment', 'collection', 'unresolved', 'dynamic']) {
      for (const bg of [hex(p['--color-background']), hex(p['--color-input']), p['--bg-elevated']]) {
        const tint = mix(p[`--var-${kind}-hue`], bg);
        expect(contrast(p[`--var-${kind}`], tint), `--var-${kind} on ${tint}`).toBeGreaterThanOrEqual(4.5);
      }
    }
  });

  it('the text on the accent passes WCAG AA; the console levels keep their colours', () => {
    const css = readFileSync(join(dir, '..', 'base.css'), 'utf8');
    const onAccent = css.match(/--text-on-accent:\s*(#[0-9A-Fa-f]{6});/)?.[1] ?? '';
    expect(contrast(onAccent, '#2E86FF')).toBeGreaterThanOrEqual(4.5);
    const p = props('dark');
    expect([p['--console-info'], p['--console-warn'], p['--console-error'], p['--console-trace']]).toEqual(['#16a34a', '#f59e0b', '#ef4444', '#6b7280']);
  });

  it.each(ALL_THEMES.map((t) => t.name))('%s primary text passes AA on its background and sidebar', (name) => {
    const p = props(name);
    for (const bg of ['--color-background', '--color-sidebar', '--color-panel']) {
      expect(contrast(p['--color-text-primary'], p[bg]), bg).toBeGreaterThanOrEqual(4.5);
    }
  });
});
