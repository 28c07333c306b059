"""One simulated operator: signs on, lists, opens details, replies and closes, the way the
site's pages do over HTTP, and logs every reply the host acknowledged so that the tables can
be checked against it afterwards."""

import hashlib
import http.client
import random
import re
import threading
import time
import urllib.parse

# Texts that only a failed request puts in a page.
ERROR_TEXTS = (
    'could not answer this request',
    'Session has timed out',
    'Incorrect Password',
    'ERROR:<br>',
    'Unable to find any records',
    'tag not found',
    'HTML Template Error',
)

# The demo's operators who may sign on and their passwords (sendrix-sim init).
PROFILES = (
    ('Anna Berg', 'demo'), ('Bernd Keller', 'pump42'), ('carla Diaz', 'Valve-7'),
    ('David Okafor', 'night0wl'), ('Elena Rossi', 'boiler'), ('Farid Haddad', 'chiller9'),
    ('Greta Lund', 'sensor!'), ('Hiro Tanaka', 'panel21'), ('Ines Moreau', 'relay55'),
    ('Jonas Weber', 'feeder3'), ('Kofi Mensah', 'breaker8'), ('Guest Operator', ''),
)

# Requests wait out a database pause; only a host that stopped answering takes this long.
REQUEST_TIMEOUT = 120
ACTIONS_PER_SESSION = 25


def password_digest(password):
    """The digest the sign-on page's script posts: SHA-1 of the bytes, upper-case hex."""
    return hashlib.sha1(password.encode('utf-8')).hexdigest().upper()


class Operator(threading.Thread):
    """Works until `stop` is set; `errors` and `replies` are read once it has ended."""

    def __init__(self, number, port, stop, seed):
        super().__init__(name=f'operator-{number}', daemon=True)
        self.number = number
        self.port = port
        self.stop = stop
        self.random = random.Random(seed * 1000 + number)
        self.name_, self.password = PROFILES[number % len(PROFILES)]
        self.profile_id = None
        self.sid = None
        self.events = []
        self.requests = 0
        self.errors = []      # (what, detail) of every failed request
        self.replies = []     # every reply the host acknowledged, as dicts
        self.lost = []        # replies the host took but the event does not show
        self.skipped = 0      # replies to events already closed: nothing to record
        self.serial = 0

    # HTTP ---------------------------------------------------------------------------------

    def request(self, method, target, body=None):
        """The page's text, or None after logging the failure."""
        self.requests += 1
        headers = {'Connection': 'close'}
        if body is not None:
            headers['Content-Type'] = 'application/x-www-form-urlencoded'
        connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=REQUEST_TIMEOUT)
        try:
            connection.request(method, target, body=body, headers=headers)
            response = connection.getresponse()
            page = response.read().decode('latin-1')
            status = response.status
        except (OSError, http.client.HTTPException) as error:
            self.errors.append((f'{method} {target}', f'{type(error).__name__}: {error}'))
            return None
        finally:
            connection.close()
        if status != 200:
            self.errors.append((f'{method} {target}', f'HTTP {status}'))
            return None
        for text in ERROR_TEXTS:
            if text in page:
                self.errors.append((f'{method} {target}', f'page says "{text}"'))
                return None
        return page

    def get(self, target):
        return self.request('GET', target)

    def post(self, target, fields):
        body = fields if isinstance(fields, str) else urllib.parse.urlencode(fields)
        return self.request('POST', target, body)

    # The road -----------------------------------------------------------------------------

    def sign_on(self):
        page = self.get('/SdxRemote.dll')
        if page is None:
            return False
        match = re.search(r'<option value="(\d+)">' + re.escape(self.name_) + '</option>', page)
        if match is None:
            self.errors.append(('sign-on page', f'no option for {self.name_}'))
            return False
        self.profile_id = int(match.group(1))
        menu = self.post('/SdxRemote.dll?AlertweaveMenu',
                         {'SId': '0', 'ProfileId': match.group(1),
                          'password': password_digest(self.password)})
        if menu is None:
            return False
        match = re.search(r"EventFilter&SId=(\d+)'", menu)
        if match is None:
            self.errors.append(('menu', 'no session id'))
            return False
        self.sid = match.group(1)
        if self.get(f'/SdxRemote.dll?EventFilter&SId={self.sid}') is None:
            return False
        return self.list_events({'SId': self.sid, 'ProfileIds': '0', 'EventAmount': '60',
                                 'RefreshTime': '30'})

    def list_events(self, fields=None):
        """Posts the filter (or lists with the saved one) and keeps the event ids shown."""
        if fields is None:
            page = self.get(f'/SdxRemote.dll?EventList&SId={self.sid}')
        else:
            page = self.post('/SdxRemote.dll?EventList', fields)
        if page is None:
            return False
        self.events = [int(e) for e in re.findall(r"name='chk\d+' value='(\d+)'", page)]
        return True

    def details(self):
        if self.events:
            event = self.random.choice(self.events)
            self.get(f'/SdxRemote.dll?EventDetails?{self.sid}&{event}')

    def reply_on_details(self):
        if not self.events:
            return
        event = self.random.choice(self.events)
        close = self.random.random() < 0.3
        self.serial += 1
        text = f'soak o{self.number} n{self.serial}'
        fields = {'SId': self.sid, 'EventId': str(event), 'Text': text, 'PageButton': 'Send'}
        if close:
            fields['CloseBox'] = 'closeevent'
        before = int(time.time())
        page = self.post('/SdxRemote.dll?EventDetails', fields)
        after = int(time.time()) + 1
        if page is None:
            return
        recorded = ('closeevent, ' if close else '') + text
        if f'>{recorded}</td>' in page:
            self.replies.append({'event': event, 'profile': self.profile_id, 'close': close,
                                 'text': recorded, 'from': before, 'to': after})
        else:
            self.judge_missing(page, event, recorded)

    def reply_on_list(self):
        if not self.events:
            return
        chosen = self.random.sample(self.events, min(len(self.events), self.random.randint(1, 3)))
        close = self.random.random() < 0.3
        # The list form's shape: the session first, then the ticked rows' check boxes.
        raw = f'SId={self.sid}' + ''.join(f'&chk{i * 3}={e}' for i, e in enumerate(chosen))
        if close:
            raw += '&close=close'
        before = int(time.time())
        page = self.post('/SdxRemote.dll?EventAddReplyPage', raw)
        after = int(time.time()) + 1
        if page is None:
            return
        # The answer submits itself back to the list, as a browser would follow it.
        if self.post('/sdxremote.dll?', {'MFCIsapiCommand': 'EventList', 'SId': self.sid}) is None:
            return
        recorded = 'Close' if close else 'Acknowledged'
        for event in dict.fromkeys(chosen):
            details = self.get(f'/SdxRemote.dll?EventDetails?{self.sid}&{event}')
            if details is None:
                continue
            if self.shows_reply(details, recorded, before, after):
                self.replies.append({'event': event, 'profile': self.profile_id, 'close': close,
                                     'text': recorded, 'from': before, 'to': after})
            else:
                self.judge_missing(details, event, recorded)

    def shows_reply(self, page, text, before, after):
        """Whether the history has a reply of this operator's name and `text` in the span."""
        rows = re.findall(r'<td data-label="Time">\s*([^<]*)</td>\s*'
                          r'<td data-label="Status">Reply</td>\s*'
                          r'<td data-label="Profile">([^<]*)</td>\s*'
                          r'<td data-label="Response time">[^<]*</td>\s*'
                          r'<td data-label="Reply">([^<]*)</td>', page)
        for when, name, reply in rows:
            if name != self.name_ or reply != text:
                continue
            try:
                seconds = time.mktime(time.strptime(when.strip(), '%a %b %d %H:%M:%S %Y'))
            except ValueError:
                continue
            if before - 1 <= seconds <= after:
                return True
        return False

    def judge_missing(self, page, event, text):
        """A reply that the page does not show is lost unless the event was already closed."""
        status = re.search(r'id="event-status"[^>]*>([^<]*)<', page)
        if status is not None and status.group(1).startswith('Closed'):
            self.skipped += 1
        else:
            self.lost.append({'event': event, 'text': text,
                              'status': status.group(1) if status else '?'})

    def log_off(self):
        self.get(f'/SdxRemote.dll?LogOnOff&SId={self.sid}&Logon=0')
        self.sid = None

    def run(self):
        # Operators come on shift over the first seconds, not all in one instant.
        self.stop.wait(self.random.uniform(0, 3))
        while not self.stop.is_set():
            if not self.sign_on():
                self.stop.wait(1)
                continue
            for _ in range(ACTIONS_PER_SESSION):
                if self.stop.is_set():
                    break
                choice = self.random.random()
                if choice < 0.35:
                    self.list_events()
                elif choice < 0.65:
                    self.details()
                elif choice < 0.85:
                    self.reply_on_details()
                else:
                    self.reply_on_list()
                self.stop.wait(self.random.uniform(0.2, 1.0))
            self.log_off()
