import type React from 'react';
import { lazy, memo, Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { Braces, Code2 } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../store/hooks';
import { cancelRequestInTab, sendRequestInTab } from '../send';
import { Button, IconButton } from '../../components/Button';
import { VariableField } from '../variables';
import type { VariableScopeValue } from '../variables';
import { selectLoading, selectMethod, selectUrl } from './selectors';
import { useTabActions } from './useTabActions';
import { VariablesDialog } from './VariablesDialog';
import { notify } from '../../components/toast';
import { isCurlCommand } from '../import-export';
import { pasteCurlIntoTab } from './pasteCurl';

const CodeSnippetDialog = lazy(() => import('../snippets').then((m) => ({ default: m.CodeSnippetDialog })));

export const METHODS = ['GET', 'POST', 'PUT', 'PATCH', 'DELETE', 'HEAD', 'OPTIONS'] as const;
export const QUERY_SYNC_DELAY_MS = 300;
export const PATH_SYNC_DELAY_MS = 400;

/** Send, or Cancel while the tab's request runs: the one part of the bar a send changes. */
const SendButton = memo(function SendButton({ tabId }: { tabId: string }) {
  const loading = useAppSelector((s) => selectLoading(s, tabId));
  const dispatch = useAppDispatch();
  const send = () => {
    if (loading) void dispatch(cancelRequestInTab(tabId));
    else void dispatch(sendRequestInTab(tabId));
  };
  return (
    <Button variant="primary" onClick={send} className="re-send">
      {loading ? 'Cancel' : 'Send'}
    </Button>
  );
});

export const UrlBar = memo(function UrlBar({ tabId, scope }: { tabId: string; scope: VariableScopeValue }) {
  const url = useAppSelector((s) => selectUrl(s, tabId));
  const method = useAppSelector((s) => selectMethod(s, tabId));
  const dispatch = useAppDispatch();
  const a = useTabActions(tabId);
  const [dialog, setDialog] = useState(false);
  const [codeOpen, setCodeOpen] = useState(false);
  const timers = useRef<{ q?: ReturnType<typeof setTimeout>; p?: ReturnType<typeof setTimeout> }>({});
  useEffect(
    () => () => {
      clearTimeout(timers.current.q);
      clearTimeout(timers.current.p);
    },
    [],
  );
  const onUrl = useCallback(
    (next: string) => {
      a.setUrl(next);
      clearTimeout(timers.current.q);
      clearTimeout(timers.current.p);
      timers.current.q = setTimeout(() => a.syncParams(next), QUERY_SYNC_DELAY_MS);
      timers.current.p = setTimeout(() => a.reconcilePath(next), PATH_SYNC_DELAY_MS);
    },
    [a],
  );
  const onKeyDown = useCallback(
    (e: KeyboardEvent) => {
      if (e.key === 'Enter' && !e.shiftKey && !e.altKey && !e.ctrlKey && !e.metaKey) {
        // Completion takes Enter first; otherwise Enter sends.
        if (document.querySelector('.cm-tooltip-autocomplete')) return false;
        e.preventDefault();
        void dispatch(sendRequestInTab(tabId));
        return true;
      }
      return false;
    },
    [dispatch, tabId],
  );
  // A pasted cURL command replaces the request with what it describes; it is never run.
  const onPaste = useCallback(
    (e: React.ClipboardEvent) => {
      const text = e.clipboardData.getData('text/plain');
      if (!isCurlCommand(text)) return;
      e.preventDefault();
      e.stopPropagation();
      try {
        pasteCurlIntoTab(a.dispatch, tabId, text);
        notify.success('cURL imported successfully', 3000);
      } catch (err) {
        notify.error(`Import failed: ${err instanceof Error ? err.message : String(err)}`, 5000);
      }
    },
    [a, tabId],
  );
  const methodClass = `method-${method.toLowerCase()}`;
  return (
    <div className="re-urlbar">
      <select aria-label="Method" className={`re-method ${methodClass}`} value={method} onChange={(e) => a.setMethod(e.target.value)}>
        {METHODS.map((m) => (
          <option key={m} value={m}>
            {m}
          </option>
        ))}
      </select>
      <div className="re-url-paste" onPasteCapture={onPaste}>
        <VariableField value={url} onChange={onUrl} ariaLabel="URL" placeholder="Enter URL or paste text" scope={scope} urlBar immediate onKeyDown={onKeyDown} />
      </div>
      <IconButton label="Variables in request" tooltip="Variables in request" icon={<Braces size={16} />} onClick={() => setDialog(true)} />
      <IconButton label="Generate code" tooltip="Generate code" icon={<Code2 size={16} />} onClick={() => setCodeOpen(true)} />
      <SendButton tabId={tabId} />
      {dialog && <VariablesDialog tabId={tabId} onClose={() => setDialog(false)} />}
      {codeOpen && (
        <Suspense fallback={null}>
          <CodeSnippetDialog tabId={tabId} onClose={() => setCodeOpen(false)} />
        </Suspense>
      )}
    </div>
  );
});
