import { useState } from 'react';
import { Copy } from 'lucide-react';
import { Button } from '../../components/Button';
import { notify } from '../../components/toast';
import { cookiesByHop, setCookieTexts, type NormalizedResponse } from '../../request/responseTypes';
import { cookieRow, headerLinesText, headerValueText } from './cookieRows';
import { headerDescription } from './headerDescriptions';

async function copyText(text: string, done: string) {
  try {
    await navigator.clipboard.writeText(text);
    notify.success(done);
  } catch {
    notify.error('Failed to copy');
  }
}

export function HeadersPanel({ headers }: { headers: Record<string, string | string[]> | undefined }) {
  const entries = Object.entries(headers ?? {});
  return (
    <div className="resp-panel">
      <div className="resp-panel-tools">
        <Button size="sm" variant="ghost" icon={<Copy size={13} />} onClick={() => copyText(headerLinesText(headers), 'Headers copied to clipboard')}>
          Copy
        </Button>
      </div>
      <table className="resp-table" aria-label="Response headers">
        <tbody>
          {entries.map(([name, value]) => (
            <tr key={name}>
              <th scope="row" title={headerDescription(name) ?? undefined}>
                {name}
              </th>
              <td>{headerValueText(value)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function CookiesTable({ texts, label }: { texts: string[]; label: string }) {
  const rows = texts.map(cookieRow);
  return (
    <table className="resp-table" aria-label={label}>
      <thead>
        <tr>
          <th>Name</th>
          <th>Value</th>
          <th>Domain</th>
          <th>Path</th>
          <th>Expires</th>
          <th>HttpOnly</th>
          <th>Secure</th>
        </tr>
      </thead>
      <tbody>
        {rows.map((r, i) =>
          r.parsed ? (
            <tr key={i}>
              <td>{r.name}</td>
              <td className="resp-cell-wrap">{r.value}</td>
              <td>{r.domain}</td>
              <td>{r.path}</td>
              <td>{r.expires}</td>
              <td>{r.httpOnly ? 'Yes' : 'No'}</td>
              <td>{r.secure ? 'Yes' : 'No'}</td>
            </tr>
          ) : (
            <tr key={i}>
              <td>(unparsed)</td>
              <td colSpan={6} className="resp-cell-wrap">
                {r.raw}
              </td>
            </tr>
          ),
        )}
      </tbody>
    </table>
  );
}

export function CookiesPanel({ response }: { response: NormalizedResponse }) {
  const texts = setCookieTexts(response.headers);
  if (texts.length === 0) return <div className="resp-panel resp-empty">No cookies received in this response.</div>;
  return (
    <div className="resp-panel">
      <CookiesTable texts={texts} label="Response cookies" />
    </div>
  );
}

function hostAndPath(url: string | undefined): string {
  if (!url) return '(unknown)';
  try {
    const u = new URL(url);
    return u.host + u.pathname;
  } catch {
    return url;
  }
}

function TimelineEntry({
  title,
  status,
  label,
  url,
  cookies,
  headers,
}: {
  title: string;
  status: number;
  label: string;
  url: string | undefined;
  cookies: string[];
  headers: Record<string, string | string[]> | undefined;
}) {
  const [open, setOpen] = useState(false);
  const headerCount = Object.keys(headers ?? {}).length;
  return (
    <li className="resp-timeline-entry">
      <button type="button" className="resp-timeline-head" aria-expanded={open} onClick={() => setOpen(!open)}>
        <span className="resp-timeline-title">{title}</span>
        <span className="resp-timeline-status">{status}</span>
        <span className="resp-timeline-url">
          {label} {url ? hostAndPath(url) : '(unknown)'}
        </span>
      </button>
      {open && (
        <div className="resp-timeline-body">
          {cookies.length > 0 && (
            <div>
              <div className="resp-subtitle">Cookies ({cookies.length})</div>
              <ul className="resp-hop-cookies">
                {cookies.map((raw, i) => {
                  const r = cookieRow(raw);
                  return (
                    <li key={i}>
                      {r.parsed ? (
                        <>
                          <span className="resp-cookie-name">{r.name}</span>=<span>{r.value}</span>
                          {r.httpOnly && <span className="resp-flag">HttpOnly</span>}
                          {r.secure && <span className="resp-flag">Secure</span>}
                        </>
                      ) : (
                        <>(unparsed) {raw}</>
                      )}
                      <Button size="sm" variant="ghost" onClick={() => copyText(raw, 'Cookie copied to clipboard')}>
                        Copy cookie
                      </Button>
                    </li>
                  );
                })}
              </ul>
            </div>
          )}
          <div className="resp-subtitle">
            Response headers ({headerCount}){' '}
            {headerCount > 0 && (
              <Button size="sm" variant="ghost" onClick={() => copyText(headerLinesText(headers), 'Headers copied to clipboard')}>
                Copy all headers
              </Button>
            )}
          </div>
          {headerCount === 0 ? (
            <div className="resp-empty">No response headers captured for this hop.</div>
          ) : (
            <table className="resp-table">
              <tbody>
                {Object.entries(headers ?? {}).map(([k, v]) => (
                  <tr key={k}>
                    <th scope="row">{k}</th>
                    <td>{headerValueText(v)}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
      )}
    </li>
  );
}

export function TimelinePanel({ response }: { response: NormalizedResponse }) {
  const chain = response.redirectChain ?? [];
  if (chain.length === 0) return <div className="resp-panel resp-empty">No redirect information available for this response.</div>;
  const cookies = cookiesByHop(response);
  return (
    <div className="resp-panel">
      <ol className="resp-timeline" aria-label="Redirects">
        {chain.map((hop, i) => (
          <TimelineEntry
            key={i}
            title={`Hop ${i + 1} Redirect`}
            status={hop.statusCode}
            label="Location:"
            url={hop.redirectUrl}
            cookies={cookies[i] ?? []}
            headers={response.redirectHops?.[i]?.headers}
          />
        ))}
        <TimelineEntry
          title={`Hop ${chain.length + 1} Final`}
          status={response.status}
          label="Final URL:"
          url={response.finalUrl}
          cookies={setCookieTexts(response.headers)}
          headers={response.headers}
        />
      </ol>
    </div>
  );
}

interface TestRow {
  name?: string;
  passed?: boolean;
  status?: string;
  error?: string;
  message?: string;
}

export function TestsPanel({ testResults, hasScript }: { testResults: unknown; hasScript: boolean }) {
  if (!testResults && !hasScript) return <div className="resp-panel resp-empty">No tests found.</div>;
  const r = (testResults ?? {}) as { tests?: TestRow[]; scriptError?: string | null };
  const tests = Array.isArray(r.tests) ? r.tests : [];
  const passedOf = (t: TestRow) => (t.passed !== undefined ? !!t.passed : t.status === 'pass' || t.status === 'passed');
  const passed = tests.filter(passedOf).length;
  const failed = tests.length - passed;
  if (!testResults) return <div className="resp-panel resp-empty">No tests found.</div>;
  return (
    <div className="resp-panel">
      {tests.length === 0 && !r.scriptError ? (
        <div className="resp-empty">No tests were defined or executed for this request.</div>
      ) : (
        <>
          <div className="resp-test-summary">
            <span>Total: {tests.length}</span>
            {passed > 0 && <span className="resp-pass">Passed: {passed}</span>}
            {failed > 0 && <span className="resp-fail">Failed: {failed}</span>}
          </div>
          <table className="resp-table" aria-label="Test results">
            <tbody>
              {tests.map((t, i) => (
                <tr key={i}>
                  <td className={passedOf(t) ? 'resp-pass' : 'resp-fail'}>{passedOf(t) ? 'PASS' : 'FAIL'}</td>
                  <td>{t.name}</td>
                  <td className="resp-cell-wrap">{t.error ?? (passedOf(t) ? '' : t.message ?? '')}</td>
                </tr>
              ))}
              {r.scriptError && (
                <tr>
                  <td className="resp-fail">Script error</td>
                  <td colSpan={2} className="resp-cell-wrap">
                    {r.scriptError}
                  </td>
                </tr>
              )}
            </tbody>
          </table>
        </>
      )}
    </div>
  );
}
