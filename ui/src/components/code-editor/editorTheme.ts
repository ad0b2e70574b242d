import { useMemo } from 'react';
import { useStore } from 'react-redux';
import { Compartment, type Extension } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';
import { HighlightStyle, defaultHighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';
import { effectiveTheme, isLightTheme, type ThemeSettings } from '../../styles/themes/catalog';
import { getAppliedTheme, subscribeAppliedTheme } from '../../styles/themes/appliedTheme';
import { DEFAULT_EDITOR_FONT_FAMILY, DEFAULT_EDITOR_FONT_SIZE } from '../../model/defaults';

/** The colour roles of an editor palette. */
export interface EditorPalette {
  fg: string;
  selection: string;
  cursor: string;
  activeLine: string;
  matchBracket: string;
  keyword: string;
  string: string;
  number: string;
  comment: string;
  property: string;
  func: string;
  operator: string;
  constant: string;
}

/** The dark themes with palettes of their own ("dark" takes the editor library's dark palette). */
export const EDITOR_PALETTES: Readonly<Record<string, EditorPalette>> = {
  dracula: {
    fg: '#f8f8f2', selection: '#44475a', cursor: '#f8f8f2', activeLine: '#ffffff0d', matchBracket: '#ffffff26',
    keyword: '#ff79c6', string: '#f1fa8c', number: '#bd93f9', comment: '#6272a4', property: '#ff79c6',
    func: '#50fa7b', operator: '#ff79c6', constant: '#bd93f9',
  },
  nord: {
    fg: '#d8dee9', selection: '#434c5e', cursor: '#d8dee9', activeLine: '#ffffff0a', matchBracket: '#ffffff1a',
    keyword: '#81a1c1', string: '#a3be8c', number: '#b48ead', comment: '#4c566a', property: '#88c0d0',
    func: '#88c0d0', operator: '#81a1c1', constant: '#b48ead',
  },
  'solarized-dark': {
    fg: '#839496', selection: '#073642', cursor: '#93a1a1', activeLine: '#ffffff0a', matchBracket: '#ffffff1a',
    keyword: '#859900', string: '#2aa198', number: '#d33682', comment: '#586e75', property: '#268bd2',
    func: '#268bd2', operator: '#859900', constant: '#cb4b16',
  },
  'one-dark-pro': {
    fg: '#abb2bf', selection: '#3e4451', cursor: '#528bff', activeLine: '#ffffff0a', matchBracket: '#ffffff1a',
    keyword: '#c678dd', string: '#98c379', number: '#d19a66', comment: '#7f848e', property: '#e06c75',
    func: '#61afef', operator: '#56b6c2', constant: '#d19a66',
  },
  monokai: {
    fg: '#f8f8f2', selection: '#49483e', cursor: '#f8f8f0', activeLine: '#ffffff0a', matchBracket: '#ffffff26',
    keyword: '#f92672', string: '#e6db74', number: '#ae81ff', comment: '#75715e', property: '#a6e22e',
    func: '#a6e22e', operator: '#f92672', constant: '#ae81ff',
  },
  'github-dark': {
    fg: '#e6edf3', selection: '#264f78', cursor: '#e6edf3', activeLine: '#ffffff0a', matchBracket: '#ffffff1a',
    keyword: '#ff7b72', string: '#a5d6ff', number: '#79c0ff', comment: '#8b949e', property: '#7ee787',
    func: '#d2a8ff', operator: '#ff7b72', constant: '#79c0ff',
  },
  'tokyo-night': {
    fg: '#a9b1d6', selection: '#283457', cursor: '#c0caf5', activeLine: '#ffffff0a', matchBracket: '#ffffff1a',
    keyword: '#bb9af7', string: '#9ece6a', number: '#ff9e64', comment: '#565f89', property: '#73daca',
    func: '#7aa2f7', operator: '#89ddff', constant: '#ff9e64',
  },
  'catppuccin-mocha': {
    fg: '#cdd6f4', selection: '#45475a', cursor: '#f5e0dc', activeLine: '#ffffff0a', matchBracket: '#ffffff1a',
    keyword: '#cba6f7', string: '#a6e3a1', number: '#fab387', comment: '#7f849c', property: '#89b4fa',
    func: '#89b4fa', operator: '#89dceb', constant: '#fab387',
  },
};

/** The editor library's own dark palette, for the theme "dark". */
export const LIBRARY_DARK_PALETTE: EditorPalette = {
  fg: '#abb2bf', selection: '#3e4451', cursor: '#e6e6e6', activeLine: '#2c313a', matchBracket: '#bad0f847',
  keyword: '#c678dd', string: '#98c379', number: '#e5c07b', comment: '#7d8799', property: '#e06c75',
  func: '#61afef', operator: '#56b6c2', constant: '#d19a66',
};

const CARET_DARK = { caret: '#E6E6E6', placeholder: 'rgba(230,230,230,0.45)' };
const CARET_OTHER = { caret: '#1F2328', placeholder: 'rgba(31,35,40,0.45)' };

function highlightFor(p: EditorPalette): HighlightStyle {
  return HighlightStyle.define([
    { tag: t.keyword, color: p.keyword },
    { tag: [t.name, t.deleted, t.character, t.propertyName, t.macroName], color: p.property },
    { tag: [t.function(t.variableName), t.labelName], color: p.func },
    { tag: [t.color, t.constant(t.name), t.standard(t.name)], color: p.constant },
    { tag: [t.definition(t.name), t.separator], color: p.fg },
    {
      tag: [t.typeName, t.className, t.number, t.changed, t.annotation, t.modifier, t.self, t.namespace],
      color: p.number,
    },
    { tag: [t.operator, t.operatorKeyword, t.url, t.escape, t.regexp, t.link, t.special(t.string)], color: p.operator },
    { tag: [t.meta, t.comment], color: p.comment },
    { tag: t.strong, fontWeight: 'bold' },
    { tag: t.emphasis, fontStyle: 'italic' },
    { tag: t.strikethrough, textDecoration: 'line-through' },
    { tag: t.heading, fontWeight: 'bold', color: p.property },
    { tag: [t.atom, t.bool, t.special(t.variableName)], color: p.constant },
    { tag: [t.processingInstruction, t.string, t.inserted], color: p.string },
    { tag: t.invalid, color: '#ff5555' },
  ]);
}

function paletteTheme(p: EditorPalette, caret: string, placeholder: string): Extension {
  return [
    EditorView.theme(
      {
        '&': { color: p.fg, backgroundColor: 'transparent' },
        '.cm-content': { caretColor: caret },
        '.cm-cursor, .cm-dropCursor': { borderLeftColor: caret },
        '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection':
          { backgroundColor: p.selection },
        '.cm-activeLine': { backgroundColor: p.activeLine },
        '.cm-activeLineGutter': { backgroundColor: p.activeLine },
        '&.cm-focused .cm-matchingBracket, &.cm-focused .cm-nonmatchingBracket': { backgroundColor: p.matchBracket },
        '.cm-gutters': { backgroundColor: 'transparent', color: p.comment, border: 'none' },
        '.cm-placeholder': { color: placeholder },
      },
      { dark: true },
    ),
    syntaxHighlighting(highlightFor(p)),
  ];
}

function lightTheme(): Extension {
  return [
    EditorView.theme(
      {
        '&': { backgroundColor: 'transparent' },
        '.cm-content': { caretColor: CARET_OTHER.caret },
        '.cm-cursor, .cm-dropCursor': { borderLeftColor: CARET_OTHER.caret },
        '.cm-gutters': { backgroundColor: 'transparent', border: 'none' },
        '.cm-placeholder': { color: CARET_OTHER.placeholder },
      },
      { dark: false },
    ),
    syntaxHighlighting(defaultHighlightStyle),
  ];
}

function fontTheme(fontFamily: string, fontSize: number): Extension {
  return EditorView.theme({
    '&': { fontSize: `${fontSize}px` },
    '.cm-scroller, .cm-content, .cm-gutters': { fontFamily },
  });
}

const cache = new Map<string, Extension>();

function usableFamily(f: unknown): string {
  return typeof f === 'string' && f.trim() ? f : DEFAULT_EDITOR_FONT_FAMILY;
}
function usableSize(s: unknown): number {
  return typeof s === 'number' && Number.isFinite(s) && s > 0 ? Math.floor(s) : DEFAULT_EDITOR_FONT_SIZE;
}

/** Palette, caret, placeholder and font of the editors for a theme name. Equal inputs share one extension. */
export function editorThemeFor(theme: string, fontFamily?: string, fontSize?: number): Extension {
  const family = usableFamily(fontFamily);
  const size = usableSize(fontSize);
  const key = `${theme}\u0000${family}\u0000${size}`;
  let ext = cache.get(key);
  if (!ext) {
    const named = Object.prototype.hasOwnProperty.call(EDITOR_PALETTES, theme) ? EDITOR_PALETTES[theme] : null;
    const colours = named
      ? // Every named palette is dark: a dark placeholder would vanish on it, so it takes the light one.
        paletteTheme(named, named.cursor, CARET_DARK.placeholder)
      : isLightTheme(theme)
        ? lightTheme()
        : paletteTheme(LIBRARY_DARK_PALETTE, CARET_DARK.caret, CARET_DARK.placeholder);
    ext = [colours, fontTheme(family, size)];
    cache.set(key, ext);
  }
  return ext;
}

function prefersDark(): boolean {
  try {
    return typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)').matches : true;
  } catch {
    return true;
  }
}

/** What the editors read of the settings: the theme choice and the font. */
interface EditorSettings extends ThemeSettings {
  editorFontFamily?: string;
  editorFontSize?: number;
}

/** Any store whose state holds the settings, such as the application's. */
interface StoreLike {
  getState(): { settings?: EditorSettings };
  subscribe(listener: () => void): () => void;
}

/** The editors' current theme: what the page applied, else what the settings say. */
function currentEditorTheme(store: StoreLike | null): { theme: string; family: string; size: number } {
  const s = store?.getState().settings;
  const theme = getAppliedTheme() ?? (s ? effectiveTheme(s, prefersDark()) : 'dark');
  return { theme, family: usableFamily(s?.editorFontFamily), size: usableSize(s?.editorFontSize) };
}

/**
 * An editor theme that follows the page's theme and the font settings by itself: a switch
 * reconfigures the open editors directly, without re-rendering any component.
 */
export function followingEditorTheme(store: StoreLike | null): Extension {
  const compartment = new Compartment();
  const now = () => {
    const c = currentEditorTheme(store);
    return editorThemeFor(c.theme, c.family, c.size);
  };
  const installed = now();
  const follower = ViewPlugin.define((view) => {
    let current = installed;
    let live = true;
    const refresh = () => {
      if (!live) return;
      const next = now();
      if (next === current) return;
      current = next;
      const run = () => view.dispatch({ effects: compartment.reconfigure(current) });
      try {
        run();
      } catch {
        // Asked during another editor update: apply right after it.
        queueMicrotask(run);
      }
    };
    const offTheme = subscribeAppliedTheme(refresh);
    const offStore = store ? store.subscribe(refresh) : () => {};
    // The theme may have changed between making the extension and mounting the editor.
    if (now() !== current) queueMicrotask(refresh);
    return {
      destroy() {
        live = false;
        offTheme();
        offStore();
      },
    };
  });
  return [compartment.of(installed), follower];
}

/** Palette, caret and font for the effective theme, from the store; stable for the component's life. */
export function useEditorTheme(): Extension {
  const store = useStore() as unknown as StoreLike;
  return useMemo(() => followingEditorTheme(store), [store]);
}
