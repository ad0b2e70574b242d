import { useEffect, useMemo, useState } from 'react';
import { Tabs } from '../../../components/Tabs';
import { EmptyState } from '../../../components/EmptyState';
import { CodeEditor } from '../../../components/code-editor/CodeEditor';
import { notify } from '../../../components/toast';
import { isBase64Body, isStoredBody } from '../../../request/responseTypes';
import { cacheArtifactBody, cachedArtifactBody, useRunner } from '../runnerState';
import { getResult, mapResultRowToRunResult } from '../runStore/runStore';
import type { Body, Request } from '../../../model/types';
import type { RunResult } from '../types';
import { desktopAPI } from '../../../bridge/desktopApi';

type ArtifactReader = { artifactRead(o: { artifactId: string }): Promise<{ data?: string; body?: string; isBase64?: boolean }> };

const reader = (): ArtifactReader | null => (desktopAPI as unknown as ArtifactReader) ?? null;

/** Reads a stored body once; the rows keep their artifact reference, the body stays in memory. */
function useArtifactBody(body: unknown): { body: unknown; loading: boolean; error: string | null } {
  const id = isStoredBody(body) ? body.artifactId : null;
  useRunner((s) => s.bodyVersion); // re-render when a body lands in the cache
  const cached = id ? cachedArtifactBody(id) : null;
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    setError(null);
    if (!id || cachedArtifactBody(id)) return;
    let live = true;
    const api = reader();
    if (!api) return;
    api
      .artifactRead({ artifactId: id })
      .then((r) => {
        const text = r.data ?? r.body ?? '';
        let loaded: unknown = text;
        if (r.isBase64) loaded = { type: 'base64', data: text };
        else
          try {
            loaded = JSON.parse(text);
          } catch {
            loaded = text;
          }
        cacheArtifactBody(id, loaded);
      })
      .catch((err) => {
        const text = `Failed to read artifact: ${err instanceof Error ? err.message : String(err)}`;
        if (live) setError(text);
        notify.error(text);
      });
    return () => {
      live = false;
    };
  }, [id]);
  if (!id) return { body, loading: false, error: null };
  return { body: cached ? cached.body : null, loading: !cached && !error, error };
}

/**
 * The whole result of a row the view keeps only in summary, read from the run store by its id. A
 * result held whole, or a row no longer stored, is shown as it is.
 */
function useStoredResult(result: RunResult): RunResult | null {
  const [stored, setStored] = useState<{ of: RunResult; full: RunResult } | null>(null);
  const needed = result.summary === true && typeof result.id === 'string';
  useEffect(() => {
    if (!needed) return;
    let live = true;
    getResult(result.id!)
      .then((row) => {
        if (live) setStored({ of: result, full: row ? mapResultRowToRunResult(row) : result });
      })
      .catch((err) => {
        console.error('Failed to read the stored result', err);
        if (live) setStored({ of: result, full: result });
      });
    return () => {
      live = false;
    };
  }, [result, needed]);
  if (!needed) return result;
  return stored && stored.of === result ? stored.full : null;
}

function bodyAsText(body: unknown): string {
  if (body === null || body === undefined) return '';
  if (typeof body === 'string') {
    try {
      return JSON.stringify(JSON.parse(body), null, 2);
    } catch {
      return body;
    }
  }
  if (isBase64Body(body)) return `[binary body, ${Math.floor((body.data.length * 3) / 4)} bytes as base64]`;
  return JSON.stringify(body, null, 2) ?? '';
}

function HeaderTable({ title, rows, empty }: { title: string; rows: [string, string][]; empty: string }) {
  return (
    <section className="runner-detail-section" aria-label={title}>
      <h4>{title}</h4>
      {rows.length === 0 ? (
        <p className="runner-muted">{empty}</p>
      ) : (
        <table className="runner-kv">
          <tbody>
            {rows.map(([k, v], i) => (
              <tr key={i}>
                <th scope="row">{k}</th>
                <td>{v}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}

const PHASES: [string, 'dnsMs' | 'tcpMs' | 'tlsMs' | 'ttfbMs' | 'downloadMs'][] = [
  ['DNS', 'dnsMs'],
  ['TCP', 'tcpMs'],
  ['TLS', 'tlsMs'],
  ['Waiting', 'ttfbMs'],
  ['Download', 'downloadMs'],
];

function ResponseTab({ result }: { result: RunResult }) {
  const r = result.response!;
  const { body, loading, error } = useArtifactBody(r.body);
  const text = useMemo(() => bodyAsText(body), [body]);
  const timing = r.timing ?? {};
  const phases = PHASES.map(([label, key]) => [label, Number(timing[key] ?? 0)] as const).filter(([, v]) => v > 0);
  const total = phases.reduce((a, [, v]) => a + v, 0);
  return (
    <div className="runner-detail-body">
      <p className="runner-detail-status">
        <strong>{r.status}</strong> {r.statusText} · {r.time} ms · {((r.size ?? 0) / 1024).toFixed(2)} KB
      </p>
      {phases.length > 0 && (
        <section className="runner-detail-section" aria-label="Request Timeline">
          <h4>Request Timeline</h4>
          {phases.map(([label, v]) => (
            <div key={label} className="runner-phase">
              <span>{label}</span>
              <span className="runner-phase-bar" style={{ width: `${(v / total) * 100}%` }} />
              <span>{`${v} ms (${((v / total) * 100).toFixed(1)}%)`}</span>
            </div>
          ))}
        </section>
      )}
      {loading ? (
        <p className="runner-muted">Loading response body...</p>
      ) : error ? (
        <p className="runner-error" role="alert">
          {error}
        </p>
      ) : (
        <CodeEditor value={text} readOnly ariaLabel="Response body" language="json" lineWrapping height="100%" />
      )}
    </div>
  );
}

function headerRows(h: Record<string, unknown> | undefined): [string, string][] {
  return Object.entries(h ?? {}).map(([k, v]) => [k, Array.isArray(v) ? v.join(', ') : String(v)]);
}

const wholeRequest = (result: RunResult): Partial<Request> => (result.request ?? {}) as Partial<Request>;

function RequestTab({ result }: { result: RunResult }) {
  const body = wholeRequest(result).body as Body | undefined;
  if (body?.type === 'form-data' || body?.type === 'x-www-form-urlencoded') {
    const pairs = (body.pairs ?? []).filter((p) => p.enabled !== false);
    return (
      <table className="runner-kv" aria-label="Request body">
        <thead>
          <tr>
            <th>Key</th>
            <th>Value</th>
          </tr>
        </thead>
        <tbody>
          {pairs.map((p, i) => (
            <tr key={i}>
              <td>{p.key}</td>
              <td>{p.value}</td>
            </tr>
          ))}
        </tbody>
      </table>
    );
  }
  if (body?.type === 'raw') return <CodeEditor value={body.content ?? ''} readOnly ariaLabel="Request body" lineWrapping />;
  if (body?.type === 'graphql') return <CodeEditor value={body.query ?? ''} readOnly ariaLabel="Request body" lineWrapping />;
  if (body?.type === 'binary') return <p>{body.fileName ? `Binary file: ${body.fileName}` : 'No file selected'}</p>;
  return <p className="runner-muted">This request doesn&apos;t have a body</p>;
}

export function ResultDetails({ result: shown }: { result: RunResult }) {
  const [tab, setTab] = useState('response');
  const result = useStoredResult(shown);
  // The same tabs while the stored result loads and after, so they are not replaced under the pointer.
  return (
    <section className="runner-panel runner-details" role="region" aria-label="Details" aria-busy={result ? undefined : true}>
      <DetailTabs tab={tab} onChange={setTab} />
      {result ? <DetailContent result={result} tab={tab} /> : <div className="runner-detail-content" role="tabpanel" />}
    </section>
  );
}

function DetailTabs({ tab, onChange }: { tab: string; onChange: (t: string) => void }) {
  return (
    <Tabs
      ariaLabel="Result details"
      value={tab}
      onChange={onChange}
      items={[
        { id: 'response', label: 'Response' },
        { id: 'headers', label: 'Headers' },
        { id: 'request', label: 'Request' },
        { id: 'tests', label: 'Test Results' },
        { id: 'pre', label: 'Pre-request Logs' },
      ]}
    />
  );
}

function DetailContent({ result, tab }: { result: RunResult; tab: string }) {
  const testsList = result.testResults?.tests ?? [];
  const pre = result.preRequestScriptResult;
  return (
    <>
      <div className="runner-detail-content" role="tabpanel">
        {tab === 'response' &&
          (result.response ? (
            <ResponseTab result={result} />
          ) : (
            <EmptyState title="No Response">No response data available.</EmptyState>
          ))}
        {tab === 'headers' && (
          <>
            <HeaderTable
              title="General"
              rows={[
                ['URL', result.request?.url ?? ''],
                ['Method', String(result.request?.method ?? '')],
                ['Status Code', String(result.response?.status ?? 0)],
              ]}
              empty=""
            />
            <HeaderTable
              title="Request Headers"
              rows={(wholeRequest(result).headers ?? []).filter((h) => h.enabled !== false && h.key).map((h) => [h.key, h.value])}
              empty="No request headers"
            />
            <HeaderTable title="Response Headers" rows={headerRows(result.response?.headers)} empty="No response headers" />
          </>
        )}
        {tab === 'request' && <RequestTab result={result} />}
        {tab === 'tests' && (
          <div className="runner-tests">
            {result.testResults?.scriptError && <p className="runner-error">{`Script error: ${result.testResults.scriptError}`}</p>}
            {testsList.length === 0 ? (
              <p className="runner-muted">No tests for this request.</p>
            ) : (
              <ul aria-label="Tests">
                {testsList.map((t, i) => (
                  <li key={i} className={t.passed ? 'runner-pass' : 'runner-fail'}>
                    {`${t.passed ? 'PASS' : 'FAIL'} ${t.name}`}
                    {t.error ? ` — ${t.error}` : ''}
                  </li>
                ))}
              </ul>
            )}
          </div>
        )}
        {tab === 'pre' &&
          (pre?.scriptError ? (
            <p className="runner-error">{`Script error: ${pre.scriptError}`}</p>
          ) : pre?.logs?.length ? (
            <pre className="runner-logs">{pre.logs.join('\n')}</pre>
          ) : (
            <p className="runner-muted">No pre-request logs.</p>
          ))}
      </div>
    </>
  );
}
