// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { createAppStore } from '../../store/store';
import { setEditorFontSize, setTheme } from '../../store/slices/settingsSlice';
import { setAppliedTheme } from '../../styles/themes/appliedTheme';
import { editorThemeFor, followingEditorTheme } from './editorTheme';

const views: EditorView[] = [];
afterEach(() => {
  for (const v of views.splice(0)) v.destroy();
});

function mount(ext: ReturnType<typeof followingEditorTheme>) {
  const view = new EditorView({ state: EditorState.create({ doc: '{"a": 1}', extensions: [ext] }), parent: document.body });
  views.push(view);
  return view;
}
const styleText = () =>
  [...document.querySelectorAll('style')].map((s) => s.textContent).join('\n') +
  [...(document.adoptedStyleSheets ?? [])].flatMap((s) => [...s.cssRules].map((r) => r.cssText)).join('\n');
const settle = () => new Promise((r) => setTimeout(r, 0));

describe('editor themes', () => {
  it('equal inputs share one extension; fonts and themes make different ones', () => {
    expect(editorThemeFor('nord', undefined, 12)).toBe(editorThemeFor('nord'));
    expect(editorThemeFor('nord', undefined, 14)).not.toBe(editorThemeFor('nord'));
    expect(editorThemeFor('dracula')).not.toBe(editorThemeFor('nord'));
  });

  it.each([
    ['dark', true],
    ['nord', true],
    ['light', false],
    ['github-light', false],
  ])('%s marks the editor dark=%s', (theme, dark) => {
    const view = new EditorView({ state: EditorState.create({ extensions: [editorThemeFor(theme)] }) });
    views.push(view);
    expect(view.state.facet(EditorView.darkTheme)).toBe(dark);
  });

  it('an open editor follows the applied theme and the font size without being rebuilt', async () => {
    const store = createAppStore();
    store.dispatch(setTheme('dark'));
    setAppliedTheme('light');
    const view = mount(followingEditorTheme(store));
    expect(view.state.facet(EditorView.darkTheme)).toBe(false);

    setAppliedTheme('nord');
    await settle();
    expect(view.state.facet(EditorView.darkTheme)).toBe(true);
    expect(styleText()).toContain('#81a1c1');

    store.dispatch(setEditorFontSize(20));
    await settle();
    expect(styleText()).toContain('font-size: 20px');
    expect(view.dom.isConnected).toBe(true);
  });
});
