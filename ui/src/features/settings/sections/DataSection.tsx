import { useAppDispatch, useAppSelector } from '../../../store/hooks';
import { setUseKeychainStore } from '../../../store/slices/settingsSlice';
import { Button } from '../../../components/Button';
import { Switch } from '../../../components/Switch';
import { notify } from '../../../components/toast';
import { SettingRow } from '../SettingRow';
import type { RootState } from '../../../store/rootReducer';

const selectKeychain = (s: RootState) => s.settings.useKeychainStore === true;

export function DataSection() {
  const on = useAppSelector(selectKeychain);
  const dispatch = useAppDispatch();
  return (
    <>
      <SettingRow title="Keychain storage" help="Use the system keychain to store secrets and variables securely.">
        <Switch label="Keychain storage" checked={on} onChange={(v) => dispatch(setUseKeychainStore(v))} />
      </SettingRow>
      <SettingRow title="Import data" help="Import a Tolvek data dump. This may overwrite existing data.">
        <Button size="sm" onClick={() => notify.info('Import data feature is coming soon!')}>
          Import Data
        </Button>
      </SettingRow>
      <SettingRow title="Export data" help="Export all your data into a single dump file.">
        <Button size="sm" onClick={() => notify.info('Export data feature is coming soon!')}>
          Export Data
        </Button>
      </SettingRow>
    </>
  );
}
