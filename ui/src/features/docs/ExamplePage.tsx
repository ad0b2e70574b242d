import { useMemo, useRef, useState } from 'react';
import { Trash2 } from 'lucide-react';
import { closeTab, deleteResponseExample, renameResponseExample, useAppDispatch, useAppSelector } from '../../store';
import { findRequestHit } from '../../model/tree';
import type { Example } from '../../model/types';
import { Button } from '../../components/Button';
import { CodeEditor } from '../../components/code-editor/CodeEditor';
import { SplitGroup, SplitHandle, SplitPanel } from '../../components/SplitPane';
import { notify } from '../../components/toast';
import { ResponseView } from '../response';
import { generateCodeSnippets, snippetEditorLanguage, snippetValue } from '../snippets';
import { exampleAsRequest, exampleBodyTitle, exampleSnippetLabel } from './exampleRequest';
import './docs.css';

const active = (r: { enabled?: boolean; key?: string }) => r.enabled !== false && (r.key ?? '') !== '';

function useExample(tabId: string): { example: Example; requestId: string } | null {
  const tab = useAppSelector((s) => s.tabs.tabsById[tabId]);
  const collections = useAppSelector((s) => s.collections.collections);
  return useMemo(() => {
    if (!tab?.exampleId || !tab.requestId) return null;
    for (const c of collections) {
      const hit = findRequestHit(c, tab.requestId);
      const ex = hit?.request.examples?.find((e) => e.id === tab.exampleId);
      if (ex) return { example: ex, requestId: tab.requestId };
    }
    return null;
  }, [tab?.exampleId, tab?.requestId, collections]);
}

/** A saved response example in its own tab: its request, a snippet box and the stored response. */
export function ExamplePage({ tabId }: { tabId: string }) {
  const found = useExample(tabId);
  const dispatch = useAppDispatch();
  if (!found) {
    return (
      <div className="example-page example-missing" role="status">
        Example not found.
      </div>
    );
  }
  const { example, requestId } = found;
  const remove = () => {
    dispatch(deleteResponseExample({ requestId, exampleId: example.id }));
    dispatch(closeTab(tabId));
    notify.success('Example deleted');
  };
  return (
    <div className="example-page">
      <header className="example-header">
        <h1 className="view-title">
          <ExampleName name={example.name} onRename={(name) => dispatch(renameResponseExample({ requestId, exampleId: example.id, name }))} />
        </h1>
        <div className="example-spacer" />
        <Button size="sm" variant="danger" icon={<Trash2 size={14} />} onClick={remove}>
          Delete
        </Button>
      </header>
      <div className="example-split">
        <SplitGroup direction="horizontal" id={`example-split-${tabId}`}>
          <SplitPanel id={`example-request-${tabId}`} defaultSize={50} minSize={20}>
            <ExampleRequest example={example} />
          </SplitPanel>
          <SplitHandle label="Resize request and response" />
          <SplitPanel id={`example-response-${tabId}`} defaultSize={50} minSize={20}>
            <ResponseView tabId={tabId} />
          </SplitPanel>
        </SplitGroup>
      </div>
    </div>
  );
}

function ExampleName({ name, onRename }: { name: string; onRename: (n: string) => void }) {
  const [draft, setDraft] = useState<string | null>(null);
  const cancelled = useRef(false);
  if (draft === null)
    return (
      <button type="button" className="example-name" aria-label={`Example name ${name}`} onClick={() => setDraft(name)}>
        {name}
      </button>
    );
  const finish = () => {
    const next = draft.trim();
    if (!cancelled.current && next && next !== name) onRename(next);
    cancelled.current = false;
    setDraft(null);
  };
  return (
    <input
      className="text-input example-name-input"
      aria-label="Example name"
      autoFocus
      value={draft}
      onChange={(e) => setDraft(e.target.value)}
      onBlur={finish}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          finish();
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          cancelled.current = true;
          finish();
        }
      }}
    />
  );
}

function Pairs({ title, rows }: { title: string; rows: { key: string; value: string }[] }) {
  if (!rows.length) return null;
  return (
    <div className="docs-block">
      <div className="docs-label">{title}</div>
      <table className="docs-table" aria-label={title}>
        <tbody>
          {rows.map((r, i) => (
            <tr key={i}>
              <td>
                <code>{r.key}</code>
              </td>
              <td>
                <code>{r.value}</code>
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function ExampleRequest({ example }: { example: Example }) {
  const request = useMemo(() => exampleAsRequest(example), [example]);
  const body = request.body;
  const bodyText =
    body.type === 'raw'
      ? body.content
      : body.type === 'graphql'
        ? body.query + (body.variables?.trim() ? '\n\n' + body.variables : '')
        : body.type === 'form-data' || body.type === 'x-www-form-urlencoded'
          ? (body.pairs ?? []).filter(active).map((p) => `${p.key}=${p.value}`).join('\n')
          : body.type === 'binary'
            ? body.fileName || 'Binary file'
            : '';
  return (
    <div className="example-request">
      <div className="docs-block">
        <div className="docs-label">Request URL</div>
        {example.request.resolvedUrl ? (
          <pre className="docs-code">
            <code>{example.request.resolvedUrl}</code>
          </pre>
        ) : (
          <CodeEditor value={example.request.url ?? ''} readOnly singleLine ariaLabel="Request URL" />
        )}
      </div>
      <Pairs title="Request Parameters" rows={(request.params ?? []).filter(active)} />
      <Pairs title="Request Headers" rows={request.headers.filter(active)} />
      {body.type !== 'none' && (
        <div className="docs-block">
          <div className="docs-label">{exampleBodyTitle(body)}</div>
          <CodeEditor value={bodyText} readOnly ariaLabel="Example request body" language={body.type === 'raw' && body.subType !== 'text' ? body.subType : 'text'} />
        </div>
      )}
      <SnippetBox example={example} />
    </div>
  );
}

function SnippetBox({ example }: { example: Example }) {
  const snippets = useMemo(() => generateCodeSnippets({ request: exampleAsRequest(example), includesAutoHeader: false }), [example]);
  const [choice, setChoice] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);
  const current = snippets.find((s) => snippetValue(s) === choice) ?? snippets[0];
  const copy = async () => {
    if (!current) return;
    try {
      await navigator.clipboard.writeText(current.code);
      setCopied(true);
      setTimeout(() => setCopied(false), 1500);
    } catch {
      notify.error('Failed to copy to clipboard');
    }
  };
  return (
    <div className="docs-block example-snippet">
      <div className="example-snippet-head">
        <div className="docs-label">Code Snippet</div>
        <select aria-label="Snippet language" value={current ? snippetValue(current) : ''} onChange={(e) => setChoice(e.target.value)}>
          {snippets.map((s) => (
            <option key={snippetValue(s)} value={snippetValue(s)}>
              {exampleSnippetLabel(s)}
            </option>
          ))}
        </select>
        <Button size="sm" variant="secondary" onClick={() => void copy()} disabled={!current}>
          {copied ? 'Copied' : 'Copy code'}
        </Button>
      </div>
      {current ? (
        <CodeEditor value={current.code} readOnly ariaLabel="Example code snippet" language={snippetEditorLanguage(current.language)} />
      ) : (
        <p className="docs-muted">Code generation failed</p>
      )}
    </div>
  );
}
