import { useMemo } from 'react';
import { useStore } from 'react-redux';
import { Compartment, type Extension } from '@codemirror/state';
import { EditorView, ViewPlugin } from '@codemirror/view';
import { HighlightStyle, defaultHighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';
import { effectiveTheme, isLightTheme, type ThemeSettings } from '../../styles/themes/catalog';
import { getAppliedTheme, subscribeAppliedTheme } from '../../styles/themes/appliedTheme';
import { themeColours } from '../../styles/themes/themeTokens';
import { DEFAULT_EDITOR_FONT_FAMILY, DEFAULT_EDITOR_FONT_SIZE } from '../../model/defaults';

/**
 * The colour roles of the editors: the palette's thirteen (the caret is drawn in the cursor colour)
 * and the placeholder's.
 */
const EDITOR_ROLES = [
  'fg', 'selection', 'cursor', 'activeLine', 'matchBracket', 'keyword', 'string', 'number', 'comment', 'property', 'func', 'operator',
  'constant', 'placeholder',
] as const;

type EditorColours = Record<(typeof EDITOR_ROLES)[number], string>;

function highlightFor(p: EditorColours): HighlightStyle {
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

function paletteTheme(p: EditorColours): Extension {
  return [
    EditorView.theme(
      {
        '&': { color: p.fg, backgroundColor: 'transparent' },
        '.cm-content': { caretColor: p.cursor },
        '.cm-cursor, .cm-dropCursor': { borderLeftColor: p.cursor },
        '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection':
          { backgroundColor: p.selection },
        '.cm-activeLine': { backgroundColor: p.activeLine },
        '.cm-activeLineGutter': { backgroundColor: p.activeLine },
        '&.cm-focused .cm-matchingBracket, &.cm-focused .cm-nonmatchingBracket': { backgroundColor: p.matchBracket },
        '.cm-gutters': { backgroundColor: 'transparent', color: p.comment, border: 'none' },
        '.cm-placeholder': { color: p.placeholder },
      },
      { dark: true },
    ),
    syntaxHighlighting(highlightFor(p)),
  ];
}

function lightTheme(c: EditorColours): Extension {
  return [
    EditorView.theme(
      {
        '&': { backgroundColor: 'transparent' },
        '.cm-content': { caretColor: c.cursor },
        '.cm-cursor, .cm-dropCursor': { borderLeftColor: c.cursor },
        '.cm-gutters': { backgroundColor: 'transparent', border: 'none' },
        '.cm-placeholder': { color: c.placeholder },
      },
      { dark: false },
    ),
    syntaxHighlighting(defaultHighlightStyle),
  ];
}

/**
 * The colours of a theme, as its token files set them on the root: a light theme takes the editor
 * library's light palette with the light rule's caret and placeholder, every other name its palette.
 */
function colourTheme(theme: string): Extension {
  const c = themeColours(theme, 'editor', EDITOR_ROLES);
  return isLightTheme(theme) ? lightTheme(c) : paletteTheme(c);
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
    ext = [colourTheme(theme), fontTheme(family, size)];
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
