// A bare CodeMirror editor (no app code around it), the anchor of the editor benchmark.
import { EditorState } from '@codemirror/state';
import { EditorView, keymap, drawSelection, lineNumbers } from '@codemirror/view';
import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { json } from '@codemirror/lang-json';

window.__bareEditor = (parent, doc, multi) => {
  const extensions = [drawSelection(), history(), keymap.of([...defaultKeymap, ...historyKeymap])];
  if (multi) extensions.push(lineNumbers(), json());
  const view = new EditorView({ state: EditorState.create({ doc, extensions }), parent });
  view.contentDOM.setAttribute('aria-label', multi ? 'Bare body' : 'Bare URL');
  return view;
};
