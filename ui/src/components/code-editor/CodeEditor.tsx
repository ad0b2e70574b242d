// The one CodeMirror wrapper of the app. The view is created once per mount; later prop changes go
// through compartments, and a keystroke costs one transaction plus one onChange call, no re-render.
import { useEffect, useLayoutEffect, useRef, type Ref } from 'react';
import { Annotation, Compartment, EditorSelection, EditorState, Transaction, type Extension, type Text } from '@codemirror/state';
import {
  EditorView,
  drawSelection,
  highlightActiveLine,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  placeholder as placeholderExt,
} from '@codemirror/view';
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { bracketMatching, foldGutter as foldGutterExt, foldKeymap, indentOnInput } from '@codemirror/language';
import { highlightSelectionMatches, search as searchExt, searchKeymap } from '@codemirror/search';
import { useEditorTheme } from './editorTheme';
import { languageExtension, type EditorLanguage } from './languages';
import './codeEditor.css';

export interface CodeEditorProps {
  value: string;
  /**
   * The document as an already built text (very large read-only bodies, built in slices by the caller);
   * when given, it is shown instead of `value` and replaced whenever its identity changes.
   */
  doc?: Text;
  onChange?: (v: string) => void;
  language?: EditorLanguage;
  readOnly?: boolean;
  singleLine?: boolean;
  ariaLabel: string;
  placeholder?: string;
  extensions?: Extension[];
  className?: string;
  onKeyDown?: (e: KeyboardEvent) => boolean;
  height?: string;
  lineWrapping?: boolean;
  foldGutter?: boolean;
  search?: boolean;
  editorRef?: Ref<EditorView>;
  /** Called with the view after creation and before destruction (null). */
  onView?: (view: EditorView | null) => void;
}

/** Single-line editors drop line breaks from whatever is typed or pasted. */
const singleLineFilter = EditorState.transactionFilter.of((tr) => {
  if (!tr.docChanged || tr.newDoc.lines === 1) return tr;
  const changes: { from: number; to: number; insert: string }[] = [];
  tr.changes.iterChanges((fromA, toA, _fromB, _toB, inserted) => {
    changes.push({ from: fromA, to: toA, insert: inserted.toString().replace(/\r?\n|\r/g, '') });
  });
  const set = tr.startState.changes(changes);
  const head = set.mapPos(tr.startState.selection.main.head, 1);
  const userEvent = tr.annotation(Transaction.userEvent);
  return { changes: set, selection: EditorSelection.cursor(head), scrollIntoView: true, ...(userEvent ? { userEvent } : {}) };
});

/** Marks the replacement of the document by a new `value`: it is not reported back through onChange. */
const fromOutside = Annotation.define<boolean>();

function setRef<T>(ref: Ref<T> | undefined, value: T | null) {
  if (!ref) return;
  if (typeof ref === 'function') ref(value);
  else (ref as { current: T | null }).current = value;
}

// One theme per height, shared by every editor: a theme made per mount is a new style module, whose
// rules go into the page's style sheet and make the engine restyle the whole page.
const heightThemes = new Map<string, Extension>();
function heightTheme(h: string | undefined): Extension {
  if (!h) return [];
  let t = heightThemes.get(h);
  if (!t) heightThemes.set(h, (t = EditorView.theme({ '&': { height: h }, '.cm-scroller': { overflow: 'auto' } })));
  return t;
}

export function CodeEditor(props: CodeEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;
  // The last text this editor reported, so echoing it back through `value` costs nothing (null while a
  // `doc` is shown: the next `value` is always applied).
  const emitted = useRef<string | null>(props.doc ? null : props.value);
  const appliedDoc = useRef<Text | undefined>(props.doc);
  const theme = useEditorTheme();
  const compartments = useRef({
    language: new Compartment(),
    readOnly: new Compartment(),
    wrap: new Compartment(),
    placeholder: new Compartment(),
    extra: new Compartment(),
    aria: new Compartment(),
    theme: new Compartment(),
    height: new Compartment(),
  }).current;

  const aria = (p: CodeEditorProps) =>
    EditorView.contentAttributes.of({
      'aria-label': p.ariaLabel,
      role: 'textbox',
      'aria-multiline': p.singleLine ? 'false' : 'true',
      // A read-only editor is not editable, so not focusable of itself: the keyboard still reaches it to scroll and read.
      ...(p.readOnly ? { 'aria-readonly': 'true', tabindex: '0' } : {}),
    });

  useLayoutEffect(() => {
    const p = latest.current;
    const base: Extension[] = [
      highlightSpecialChars(),
      history(),
      drawSelection(),
      EditorView.domEventHandlers({
        keydown: (e) => latest.current.onKeyDown?.(e) ?? false,
      }),
      keymap.of([...(p.singleLine ? [] : [indentWithTab]), ...defaultKeymap, ...historyKeymap, ...(p.search ? searchKeymap : []), ...(p.foldGutter ? foldKeymap : [])]),
      EditorView.updateListener.of((u) => {
        if (!u.docChanged || u.transactions.every((t) => t.annotation(fromOutside))) return;
        const text = u.state.doc.toString();
        emitted.current = text;
        latest.current.onChange?.(text);
      }),
    ];
    if (p.singleLine) base.push(singleLineFilter);
    else {
      base.push(lineNumbers(), highlightActiveLine(), bracketMatching(), indentOnInput());
      if (p.foldGutter) base.push(foldGutterExt());
      if (p.search) base.push(searchExt({ top: true }), highlightSelectionMatches());
    }
    const state = EditorState.create({
      doc: p.doc ?? p.value,
      extensions: [
        base,
        compartments.theme.of(theme),
        compartments.language.of(languageExtension(p.language)),
        compartments.readOnly.of([EditorState.readOnly.of(!!p.readOnly), EditorView.editable.of(!p.readOnly)]),
        compartments.wrap.of(p.lineWrapping ? EditorView.lineWrapping : []),
        compartments.placeholder.of(p.placeholder ? placeholderExt(p.placeholder) : []),
        compartments.aria.of(aria(p)),
        compartments.height.of(heightTheme(p.height)),
        compartments.extra.of(p.extensions ?? []),
      ],
    });
    const view = new EditorView({ state, parent: host.current! });
    viewRef.current = view;
    setRef(p.editorRef, view);
    p.onView?.(view);
    return () => {
      latest.current.onView?.(null);
      setRef(latest.current.editorRef, null);
      view.destroy();
      viewRef.current = null;
    };
    // The view lives as long as the mount; structural options are read once.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Outside value changes replace the document; the selection is kept where it still fits.
  useLayoutEffect(() => {
    const view = viewRef.current;
    const doc = props.doc;
    if (!view || !doc || appliedDoc.current === doc) return;
    appliedDoc.current = doc;
    emitted.current = null;
    const sel = view.state.selection.main;
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: doc },
      selection: { anchor: Math.min(sel.anchor, doc.length), head: Math.min(sel.head, doc.length) },
      annotations: fromOutside.of(true),
    });
  }, [props.doc]);
  useLayoutEffect(() => {
    const view = viewRef.current;
    if (!view || props.doc || props.value === emitted.current) return;
    // Leaving a large `doc` for a value: replace without reading the old text back.
    const current = appliedDoc.current ? null : view.state.doc.toString();
    appliedDoc.current = undefined;
    emitted.current = props.value;
    if (current === props.value) return;
    const sel = view.state.selection.main;
    const len = props.value.length;
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: props.value },
      selection: { anchor: Math.min(sel.anchor, len), head: Math.min(sel.head, len) },
      annotations: fromOutside.of(true),
    });
    emitted.current = props.value;
  }, [props.value, props.doc]);

  const reconfigure = (c: Compartment, ext: Extension) => viewRef.current?.dispatch({ effects: c.reconfigure(ext) });
  const first = useRef(true);
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.language, languageExtension(props.language));
  }, [props.language]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.readOnly, [EditorState.readOnly.of(!!props.readOnly), EditorView.editable.of(!props.readOnly)]);
  }, [props.readOnly]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.wrap, props.lineWrapping ? EditorView.lineWrapping : []);
  }, [props.lineWrapping]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.placeholder, props.placeholder ? placeholderExt(props.placeholder) : []);
  }, [props.placeholder]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.aria, aria(props));
  }, [props.ariaLabel, props.readOnly]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.extra, props.extensions ?? []);
  }, [props.extensions]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.theme, theme);
  }, [theme]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    if (first.current) return;
    reconfigure(compartments.height, heightTheme(props.height));
  }, [props.height]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    first.current = false;
  }, []);

  const classes = ['code-editor', props.singleLine ? 'code-editor-single' : 'code-editor-multi', props.className].filter(Boolean).join(' ');
  return <div ref={host} className={classes} />;
}
