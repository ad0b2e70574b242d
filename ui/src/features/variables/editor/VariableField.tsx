import { memo, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { EditorView } from '@codemirror/view';
import { CodeEditor } from '../../../components/code-editor/CodeEditor';
import { setVariableScope, urlBarExtensions, variableFieldExtensions, type QuickAddRequest, type VariableScopeValue } from './variableExtensions';
import { QuickAddPopover } from './QuickAddPopover';
import './variables.css';

/** Field edits reach the record this long after the last keystroke. */
export const FIELD_WRITE_DELAY_MS = 80;

export interface VariableFieldProps {
  value: string;
  onChange: (v: string) => void;
  ariaLabel: string;
  placeholder?: string;
  scope: VariableScopeValue;
  urlBar?: boolean;
  /** Immediate writes (the URL bar sends every change). */
  immediate?: boolean;
  className?: string;
  onKeyDown?: (e: KeyboardEvent) => boolean;
  editorRef?: (v: EditorView | null) => void;
}

/** A single-line editor with reference colours, completion and quick add. */
export const VariableField = memo(function VariableField(props: VariableFieldProps) {
  const { scope, urlBar, immediate } = props;
  const view = useRef<EditorView | null>(null);
  const [quickAdd, setQuickAdd] = useState<QuickAddRequest | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pending = useRef<string | null>(null);

  const flush = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (pending.current !== null) {
      const v = pending.current;
      pending.current = null;
      latest.current.onChange(v);
    }
  }, []);
  useEffect(() => flush, [flush]);

  const onChange = useCallback(
    (v: string) => {
      if (latest.current.immediate) {
        latest.current.onChange(v);
        return;
      }
      pending.current = v;
      if (timer.current) clearTimeout(timer.current);
      timer.current = setTimeout(flush, FIELD_WRITE_DELAY_MS);
    },
    [flush],
  );

  const extensions = useMemo(
    () => [urlBar ? urlBarExtensions(setQuickAdd) : variableFieldExtensions(setQuickAdd)],
    [urlBar],
  );

  useEffect(() => {
    view.current?.dispatch({ effects: setVariableScope.of(scope) });
  }, [scope]);

  const onView = useCallback((v: EditorView | null) => {
    view.current = v;
    if (v) v.dispatch({ effects: setVariableScope.of(latest.current.scope) });
    latest.current.editorRef?.(v);
  }, []);

  // While an edit waits for its write, the field keeps showing what was typed.
  const shown = pending.current ?? props.value;
  return (
    <>
      <CodeEditor
        value={shown}
        onChange={onChange}
        singleLine
        ariaLabel={props.ariaLabel}
        placeholder={props.placeholder}
        extensions={extensions}
        className={['variable-field', urlBar && 'variable-field-url', props.className].filter(Boolean).join(' ')}
        onKeyDown={props.onKeyDown}
        onView={onView}
      />
      {quickAdd && <QuickAddPopover request={quickAdd} onClose={() => setQuickAdd(null)} />}
    </>
  );
});
