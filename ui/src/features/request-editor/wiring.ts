// Connects the pure modules to the running app: the global variables and settings they read when the
// caller passes none, and the console the token requests write to.
import { getStore } from '../../store/store';
import { addLog } from '../../store/slices/consoleSlice';
import { setGlobalVariablesSource } from '../variables';
import { setOAuth2Transport } from '../auth';
import { setAutoHeaderSettingsSource } from '../../request/compose';

const state = () => {
  try {
    return getStore().getState();
  } catch {
    return null;
  }
};

setGlobalVariablesSource(() => state()?.environments.globalVariables ?? []);
setAutoHeaderSettingsSource(() => {
  const s = state()?.settings;
  return { sendNoCacheHeader: s?.sendNoCacheHeader === true, sendUuidTokenHeader: s?.sendUuidTokenHeader === true };
});
setOAuth2Transport({
  log: (level, message, details) => {
    try {
      getStore().dispatch(addLog({ level, message, ...(details as object) }));
    } catch {
      // no store yet: nothing to log into
    }
  },
});
