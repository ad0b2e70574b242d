// The response pane of a subscription: state, Subscribe / Stop, and the messages newest first.
import { memo, useEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { ChevronDown, ChevronRight, Play, Square, Trash2 } from 'lucide-react';
import { useAppSelector } from '../../store/hooks';
import { Button } from '../../components/Button';
import { VirtualList } from '../../components/VirtualList';
import { desktopAPI } from '../../bridge/desktopApi';
import { SubscriptionSession, type SubscriptionMessage, type SubscriptionState } from './subscriptionSession';
import { resolveTarget } from './target';

const STATE_TEXT: Record<SubscriptionState, string> = {
  idle: '',
  connecting: ' Connecting…',
  connected: ' Connected',
  disconnected: ' Disconnected',
  error: ' Error',
};

// A burst of messages repaints the list at most ten times a second, in a frame.
const REPAINT_MS = 100;
const frame = (fn: () => void) =>
  setTimeout(() => (typeof requestAnimationFrame === 'function' ? requestAnimationFrame(() => fn()) : fn()), REPAINT_MS);

export const payloadText = (payload: unknown) => (typeof payload === 'string' ? payload : JSON.stringify(payload, null, 2) ?? 'null');

function MessageRow({ m, open, onToggle }: { m: SubscriptionMessage; open: boolean; onToggle: () => void }) {
  return (
    <div className={`gql-sub-msg gql-sub-${m.type}`}>
      <button type="button" className="gql-sub-msg-head" aria-expanded={open} onClick={onToggle}>
        {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
        <span className="gql-sub-type">{m.type}</span>
        <span className="gql-sub-time">{m.timestamp}</span>
        <span className="gql-sub-num">#{m.id}</span>
      </button>
      {open && <pre className="gql-sub-payload">{payloadText(m.payload)}</pre>}
    </div>
  );
}

export const SubscriptionPanel = memo(function SubscriptionPanel({ tabId }: { tabId: string }) {
  const session = useMemo(() => new SubscriptionSession(desktopAPI, frame), []);
  const version = useSyncExternalStore(
    (l) => session.subscribe(l),
    () => `${session.state}:${session.messages.length}:${session.messages[0]?.id ?? 0}`,
  );
  const hasUrl = useAppSelector((s) => (s.tabs.tabsById[tabId]?.request.url ?? '').trim() !== '');
  const body = useAppSelector((s) => s.tabs.tabsById[tabId]?.request.body);
  const query = body?.type === 'graphql' ? body.query : '';
  // Which messages the user opened or closed; the newest is open unless closed.
  const [toggled, setToggled] = useState<Map<number, boolean>>(() => new Map());

  // Leaving the tab stops the session: another tab activated, or this view unmounted.
  const active = useAppSelector((s) => s.tabs.activeTabId === tabId);
  useEffect(() => {
    if (!active) session.stop();
  }, [active, session]);
  useEffect(() => () => session.stop(), [session]);

  const subscribe = async () => {
    setToggled(new Map());
    const b = body?.type === 'graphql' ? body : null;
    if (!b) return;
    try {
      const target = await resolveTarget(tabId);
      await session.start({ requestId: tabId, url: target.url, query: b.query, variables: b.variables ?? '', operationName: b.operationName, headers: target.headers });
    } catch (err) {
      session.failBeforeStart(err instanceof Error && err.message ? err.message : 'Failed to connect');
    }
  };

  const state = session.state;
  const running = state === 'connecting' || state === 'connected';
  const count = session.messages.length;
  const newestId = session.messages[count - 1]?.id;
  void version;
  return (
    <section role="region" className="gql-sub" aria-label="Subscription">
      <div className="gql-sub-bar">
        <span className={`gql-sub-state gql-sub-state-${state}`} role="status" aria-label="Subscription state">
          <span className="gql-sub-dot" aria-hidden="true" />
          {STATE_TEXT[state]}
        </span>
        <span className="gql-sub-count">{session.dataCount} messages</span>
        <span className="gql-sub-spacer" />
        <Button size="sm" variant="ghost" title="Clear messages" icon={<Trash2 size={13} />} onClick={() => session.clear()}>
          Clear
        </Button>
        {running ? (
          <Button size="sm" variant="danger" icon={<Square size={13} />} onClick={() => session.stop()}>
            Stop
          </Button>
        ) : (
          <Button size="sm" variant="primary" icon={<Play size={13} />} disabled={!hasUrl || !query.trim()} onClick={() => void subscribe()}>
            Subscribe
          </Button>
        )}
      </div>
      {count === 0 ? (
        <div className="gql-sub-empty">
          <strong>No messages yet</strong>
          <span>{running ? 'Waiting for subscription events…' : 'Click Subscribe to start listening'}</span>
        </div>
      ) : (
        <VirtualList
          className="gql-sub-list"
          ariaLabel="Subscription messages"
          count={count}
          estimateSize={() => 28}
          // Keyed by place: a new message shifts the contents, not the rows, so nothing is measured again.
          getKey={(i) => i}
          renderRow={(i) => {
            const m = session.messages[count - 1 - i]!;
            const open = toggled.get(m.id) ?? m.id === newestId;
            return <MessageRow m={m} open={open} onToggle={() => setToggled((t) => new Map(t).set(m.id, !open))} />;
          }}
        />
      )}
    </section>
  );
});
