// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { act, render } from '@testing-library/react';
import { Provider } from 'react-redux';
import type { EditorView } from '@codemirror/view';
import { createAppStore } from '../../store/store';
import { CodeEditor } from './CodeEditor';

// jsdom has no layout; CodeMirror's measuring only needs these to exist.
const emptyRects = () => Object.assign([], { item: () => null }) as unknown as DOMRectList;
Range.prototype.getClientRects ??= emptyRects;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

function mount(props: Partial<Parameters<typeof CodeEditor>[0]> = {}) {
  const store = createAppStore();
  let view: EditorView | null = null;
  const onChange = vi.fn();
  const ui = (value: string, extra: Partial<Parameters<typeof CodeEditor>[0]> = {}) => (
    <Provider store={store}>
      <CodeEditor value={value} onChange={onChange} ariaLabel="Body" editorRef={(v) => (view = v)} {...props} {...extra} />
    </Provider>
  );
  const r = render(ui('abc'));
  return { r, ui, onChange, view: () => view! };
}

describe('CodeEditor', () => {
  it('reports typed text, but not a value replaced from outside', () => {
    const { r, ui, onChange, view } = mount();
    act(() => view().dispatch({ changes: { from: 3, insert: 'd' }, userEvent: 'input.type' }));
    expect(onChange).toHaveBeenLastCalledWith('abcd');
    onChange.mockClear();
    r.rerender(ui('abcd')); // the echo of what was typed
    r.rerender(ui('xyz'));
    expect(view().state.doc.toString()).toBe('xyz');
    expect(onChange).not.toHaveBeenCalled();
  });

  it('names the editable element and keeps single-line text on one line', () => {
    const { view, onChange } = mount({ singleLine: true, ariaLabel: 'URL' });
    expect(view().contentDOM.getAttribute('aria-label')).toBe('URL');
    act(() => view().dispatch({ changes: { from: 3, insert: '\nx\r\ny' }, userEvent: 'input.paste' }));
    expect(view().state.doc.toString()).toBe('abcxy');
    expect(onChange).toHaveBeenLastCalledWith('abcxy');
  });

  it('editors of the same height share their style rules instead of adding new ones per mount', () => {
    const rules = () => [...document.styleSheets, ...(document.adoptedStyleSheets ?? [])].reduce((n, sheet) => n + sheet.cssRules.length, 0);
    const first = mount({ height: '100%' });
    const before = rules();
    first.r.unmount();
    const second = mount({ height: '100%' });
    expect(rules()).toBe(before);
    const third = mount({ height: '100%' });
    expect(third.view().dom.className).toBe(second.view().dom.className);
  });
});
