import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { useStore } from 'react-redux';
import { Copy, Download, Filter, Trash2, X } from 'lucide-react';
import { clearLogs, consoleLogView, setActiveTab, useAppDispatch, useAppSelector, type ConsoleEntry, type RootState } from '../../store';
import { setShell } from '../../store/shell';
import { showTabs } from '../tabs';
import { IconButton } from '../../components/Button';
import { MethodBadge } from '../../components/MethodBadge';
import { VirtualList } from '../../components/VirtualList';
import { notify } from '../../components/toast';
import { saveThroughDialog } from '../../bridge/saveFile';
import type { NetworkInfo } from '../../request/responseTypes';
import { consoleLogFileName, consoleText, redirectLines } from './consoleText';
import { TRACE_BODY_LIMIT } from '../../request/console/bodyText';
import { createShownEntries, LEVELS, type LevelFilter } from './shownEntries';
import './console.css';

// A one-line row is this high (console.css gives rows this height at least).
const ROW_HEIGHT = 22;
const estimateRow = () => ROW_HEIGHT;
// Characters that fit on one line of a console of ordinary width, beside the time and level columns.
const ONE_LINE_CHARS = 56;

/** Whether an entry's row is one line high when it mounts (collapsed): then it needs no measuring. */
export function isOneLineEntry(entry: ConsoleEntry): boolean {
  if (entry.level === 'TRACE') return (entry.method?.length ?? 0) + (entry.url?.length ?? 0) + 36 <= ONE_LINE_CHARS;
  if (entry.level === 'INFO' && entry.method && entry.url) return entry.method.length + 1 + entry.url.length <= ONE_LINE_CHARS;
  if (entry.level === 'INFO' && entry.statusCode !== undefined) return (entry.statusText?.length ?? 0) + 24 <= ONE_LINE_CHARS;
  return entry.message.length <= ONE_LINE_CHARS && !/[\n\r]/.test(entry.message);
}

const statusClass = (code: number) => (code < 300 ? 'ok' : code < 400 ? 'redirect' : 'fail');

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="console-section">
      <button type="button" className="console-section-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
        {open ? '▾' : '▸'} {title}
      </button>
      {open && <div className="console-section-body">{children}</div>}
    </div>
  );
}

function HeaderList({ headers }: { headers: Record<string, string> }) {
  return (
    <div className="console-kv">
      {Object.entries(headers).map(([k, v]) => (
        <div key={k}>
          <span className="console-key">{k}</span>: "{v}"
        </div>
      ))}
    </div>
  );
}

function NetworkDetails({ network }: { network: NetworkInfo }) {
  const rows: [string, unknown][] = [];
  const addr = (a?: { address?: string; port?: number; family?: string }) =>
    a ? `${a.address ?? ''}:${a.port ?? ''}${a.family ? ` (${a.family})` : ''}` : undefined;
  rows.push(['local', addr(network.addresses?.local)], ['remote', addr(network.addresses?.remote)]);
  const tls = network.tls;
  if (tls) {
    rows.push(['reused', String(tls.reused ?? false)], ['authorized', String(tls.authorized ?? false)]);
    rows.push(['authorizationError', tls.authorizationError ?? 'null'], ['protocol', tls.protocol]);
    rows.push(['cipher.name', tls.cipher?.name], ['cipher.standardName', tls.cipher?.standardName], ['cipher.version', tls.cipher?.version]);
    const c = tls.peerCertificate;
    if (c) {
      rows.push(['validFrom', c.validFrom], ['validTo', c.validTo], ['fingerprint', c.fingerprint], ['serialNumber', c.serialNumber]);
      for (const part of ['subject', 'issuer'] as const) {
        const n = c[part];
        if (!n) continue;
        for (const key of ['commonName', 'organization', 'organizationalUnit', 'locality', 'stateOrProvince', 'country', 'alternativeNames'] as const) {
          if (part === 'issuer' && key === 'alternativeNames') continue;
          rows.push([`${part}.${key}`, n[key]]);
        }
      }
    }
  }
  return (
    <div className="console-kv">
      {rows
        .filter(([, v]) => v !== undefined && v !== null && v !== '')
        .map(([k, v]) => (
          <div key={k}>
            <span className="console-key">{k}</span>: {String(v)}
          </div>
        ))}
    </div>
  );
}

function viewInEditor(tabId: string | undefined, dispatch: ReturnType<typeof useAppDispatch>) {
  if (!tabId) return;
  dispatch(setActiveTab(tabId));
  showTabs();
}

const TraceRow = memo(function TraceRow({ entry }: { entry: ConsoleEntry }) {
  const dispatch = useAppDispatch();
  const [expanded, setExpanded] = useState(false);
  const hasDetails = !!(entry.network || entry.redirects?.length || entry.requestHeaders || entry.requestBody || entry.responseHeaders || entry.bodySize);
  return (
    <div className="console-trace">
      <div className="console-trace-head">
        {entry.method && <MethodBadge method={entry.method} small />}
        <span className="console-url">{entry.url}</span>
        {entry.statusCode !== undefined && (
          <span>
            {' — '}
            <span className={`console-status console-status-${statusClass(entry.statusCode)}`}>
              {entry.statusCode} {entry.statusText}
            </span>{' '}
            {entry.responseTime ?? 0}ms
          </span>
        )}
        {hasDetails && (
          <button type="button" className="console-expand" aria-expanded={expanded} onClick={() => setExpanded(!expanded)}>
            {expanded ? 'Collapse details' : 'Expand details'}
          </button>
        )}
      </div>
      {expanded && (
        <div className="console-details">
          {entry.network ? (
            <Section title="Network">
              <NetworkDetails network={entry.network as NetworkInfo} />
            </Section>
          ) : null}
          {entry.redirects?.length ? (
            <Section title="Redirects">
              <pre className="console-pre">{redirectLines(entry.redirects, entry.statusCode).join('\n')}</pre>
            </Section>
          ) : null}
          {entry.requestHeaders && Object.keys(entry.requestHeaders).length > 0 && (
            <Section title="Request Headers">
              <HeaderList headers={entry.requestHeaders} />
            </Section>
          )}
          {entry.requestBody !== undefined && (
            <Section title="Body">
              <pre className="console-pre">{entry.requestBody}</pre>
            </Section>
          )}
          {entry.responseHeaders && Object.keys(entry.responseHeaders).length > 0 && (
            <Section title="Response Headers">
              <HeaderList headers={entry.responseHeaders} />
            </Section>
          )}
          {entry.statusCode !== undefined && (
            <Section title="Response Body">
              {(entry.bodySize ?? 0) > TRACE_BODY_LIMIT ? (
                <div>
                  Body is more than 10 KB and can only be viewed in editor.{' '}
                  <button type="button" className="console-link" onClick={() => viewInEditor(entry.requestId, dispatch)}>
                    View in editor
                  </button>
                </div>
              ) : (
                <pre className="console-pre">{entry.responseBody ?? '<empty>'}</pre>
              )}
            </Section>
          )}
        </div>
      )}
    </div>
  );
});

function EntryContent({ entry }: { entry: ConsoleEntry }) {
  if (entry.level === 'TRACE') return <TraceRow entry={entry} />;
  if (entry.level === 'INFO' && entry.method && entry.url) {
    return (
      <span>
        <MethodBadge method={entry.method} small /> <span className="console-url">{entry.url}</span>
      </span>
    );
  }
  if (entry.level === 'INFO' && entry.statusCode !== undefined) {
    return (
      <span>
        Response{' '}
        <span className={`console-status console-status-${statusClass(entry.statusCode)}`}>
          {entry.statusCode} {entry.statusText}
        </span>{' '}
        in {entry.responseTime ?? 0}ms
      </span>
    );
  }
  return <span className="console-message">{entry.message}</span>;
}

const Row = memo(function Row({ entry }: { entry: ConsoleEntry }) {
  return (
    <div className={`console-row console-level-${entry.level.toLowerCase()}`} role="listitem">
      <span className="console-time">{entry.timestamp}</span>
      <span className="console-level">{entry.level}</span>
      <div className="console-content">
        <EntryContent entry={entry} />
      </div>
    </div>
  );
});

// The toolbar does not read the log: an append redraws only the list, not the buttons.
const ConsoleToolbar = memo(function ConsoleToolbar({ showFilters, onToggleFilters }: { showFilters: boolean; onToggleFilters: () => void }) {
  const dispatch = useAppDispatch();
  const store = useStore<RootState>();
  const copy = async () => {
    const logs = store.getState().console.logs;
    if (logs.length === 0) return notify.info('No logs to copy');
    try {
      await navigator.clipboard.writeText(consoleText(logs));
      notify.success('Console copied to clipboard', 3000);
    } catch {
      notify.error('Failed to copy console logs', 5000);
    }
  };
  const download = async () => {
    const logs = store.getState().console.logs;
    if (logs.length === 0) return notify.info('No logs to download');
    try {
      const r = await saveThroughDialog({
        content: consoleText(logs),
        defaultPath: consoleLogFileName(),
        filters: [{ name: 'LOG', extensions: ['log'] }],
        mimeType: 'text/plain;charset=utf-8',
      });
      if (r.success) notify.success('Console downloaded', 3000);
      else if (r.error) notify.error('Failed to download console logs', 5000);
    } catch {
      notify.error('Failed to download console logs', 5000);
    }
  };

  return (
    <div className="console-toolbar">
      <span className="console-title">Console</span>
      <span className="console-spacer" />
      <IconButton size="sm" label="Clear console" tooltip="Clear console" icon={<Trash2 size={14} />} onClick={() => dispatch(clearLogs())} />
      <IconButton size="sm" label="Copy console logs" tooltip="Copy console logs" icon={<Copy size={14} />} onClick={copy} />
      <IconButton size="sm" label="Download console logs" tooltip="Download console logs" icon={<Download size={14} />} onClick={download} />
      <IconButton
        size="sm"
        label="Toggle filters"
        tooltip="Toggle filters"
        aria-pressed={showFilters}
        icon={<Filter size={14} />}
        onClick={onToggleFilters}
      />
      <IconButton size="sm" label="Close console" tooltip="Close console" icon={<X size={14} />} onClick={() => setShell({ consoleOpen: false })} />
    </div>
  );
});

function ConsoleEntries({ levels }: { levels: LevelFilter }) {
  // The store's view of the log: an append reads no more than the new entries.
  const logs = useAppSelector((s) => consoleLogView(s.console));
  // With every level on (the usual case) the list is the log itself; with a filter, an append only
  // looks at the new entries.
  const [shownOf] = useState(createShownEntries);
  const shown = useMemo(() => shownOf(logs, levels), [shownOf, logs, levels]);
  // Stable row callbacks: the list keeps the sizes it measured instead of working them out again per entry.
  // The key reader is new only when earlier rows changed, so an append places the new rows alone.
  const shownNow = useRef(shown);
  shownNow.current = shown;
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const getKey = useCallback((i: number) => shownNow.current.at(i).id, [shown.rows]);
  const renderRow = useCallback((i: number) => <Row entry={shownNow.current.at(i)} />, []);
  const exactSize = useCallback((i: number) => isOneLineEntry(shownNow.current.at(i)), []);

  if (shown.count === 0) return <div className="console-empty">No console output.</div>;
  return (
    <VirtualList
      className="console-list"
      role="list"
      ariaLabel="Console entries"
      count={shown.count}
      estimateSize={estimateRow}
      exactSize={exactSize}
      getKey={getKey}
      renderRow={renderRow}
      followEnd
      appendOnly
    />
  );
}

export default function ConsolePanel() {
  const [showFilters, setShowFilters] = useState(false);
  const [levels, setLevels] = useState<LevelFilter>({ INFO: true, TRACE: true, WARN: true, ERROR: true });
  const toggleFilters = useCallback(() => setShowFilters((v) => !v), []);

  return (
    <section className="console-panel" role="region" aria-label="Console">
      <ConsoleToolbar showFilters={showFilters} onToggleFilters={toggleFilters} />
      {showFilters && (
        <div className="console-filters" role="group" aria-label="Levels">
          {LEVELS.map((level) => (
            <label key={level} className={`console-filter console-level-${level.toLowerCase()}`}>
              <input type="checkbox" checked={levels[level]} onChange={(e) => setLevels({ ...levels, [level]: e.target.checked })} />
              {level}
            </label>
          ))}
        </div>
      )}
      <ConsoleEntries levels={levels} />
    </section>
  );
}
