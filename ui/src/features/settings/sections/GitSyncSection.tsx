import { useEffect, useRef, useState } from 'react';
import { Search } from 'lucide-react';
import { useAppDispatch, useAppSelector } from '../../../store/hooks';
import { updateWorkspaceGitConfig } from '../../../store/slices/workspacesSlice';
import { GIT_CONFIG_DEFAULTS } from '../../../model/defaults';
import { Button } from '../../../components/Button';
import { Switch } from '../../../components/Switch';
import { Tooltip } from '../../../components/Tooltip';
import { notify } from '../../../components/toast';
import { Code, SettingRow } from '../SettingRow';
import { GIT_DETECTED, GIT_NOT_FOUND, detectGitPath } from '../gitDetection';
import type { RootState } from '../../../store/rootReducer';

const selectActiveId = (s: RootState) => s.workspaces.activeId;
const selectActiveGit = (s: RootState) => s.workspaces.list.find((w) => w.id === s.workspaces.activeId)?.gitConfig;

export function GitSyncSection() {
  const workspaceId = useAppSelector(selectActiveId);
  const stored = useAppSelector(selectActiveGit);
  const dispatch = useAppDispatch();
  const enabled = stored?.enabled === true;
  const gitPath = typeof stored?.gitPath === 'string' ? stored.gitPath : GIT_CONFIG_DEFAULTS.gitPath;
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  // Each detection gets a number; an answer that arrives after a newer action is dropped.
  const run = useRef(0);
  useEffect(
    () => () => {
      run.current++;
    },
    [],
  );
  useEffect(() => {
    run.current++;
    setMessage(null);
  }, [workspaceId]);

  const update = (config: Partial<typeof GIT_CONFIG_DEFAULTS>) => dispatch(updateWorkspaceGitConfig({ id: workspaceId, config }));

  const detect = async () => {
    const mine = ++run.current;
    const found = await detectGitPath();
    if (mine !== run.current) return;
    if (found) {
      update({ gitPath: found });
      setMessage({ ok: true, text: GIT_DETECTED });
    } else {
      setMessage({ ok: false, text: GIT_NOT_FOUND });
    }
  };

  const toggle = (on: boolean) => {
    update({ enabled: on });
    if (on) {
      void detect();
    } else {
      run.current++;
      setMessage(null);
      notify.info('Git sync disabled');
    }
  };

  return (
    <>
      <SettingRow
        title="Enable Git version control"
        help="Track changes to your collections using Git. Works locally without a remote, or with GitHub/GitLab for team sync."
      >
        <Switch label="Enable Git version control" checked={enabled} onChange={toggle} />
      </SettingRow>
      <SettingRow
        title="Git binary path"
        help={
          <>
            Leave as <Code>git</Code> to use system PATH.
          </>
        }
        stacked
      >
        <div className="settings-inline">
          <input
            className="settings-input settings-input-wide"
            aria-label="Git binary path"
            placeholder="/usr/bin/git"
            spellCheck={false}
            disabled={!enabled}
            value={gitPath}
            onChange={(e) => update({ gitPath: e.target.value })}
          />
          <Tooltip text="Auto-detect git">
            <Button size="sm" icon={<Search size={13} />} disabled={!enabled} onClick={() => void detect()}>
              Detect
            </Button>
          </Tooltip>
        </div>
        {message && (
          <p className={message.ok ? 'settings-ok' : 'settings-error'} role="status">
            {message.text}
          </p>
        )}
      </SettingRow>
    </>
  );
}
