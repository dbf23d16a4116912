<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>Terminal</name>
    <message>
        <source>only one of --demo and a host description may be given</source>
        <translation>--demo とホスト記述ファイルはどちらか一つしか指定できません</translation>
    </message>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 には値が必要です</translation>
    </message>
    <message>
        <source>unknown option %1</source>
        <translation>不明なオプション %1</translation>
    </message>
    <message>
        <source>a file to write needs a name</source>
        <translation>書き出すファイルには名前が必要です</translation>
    </message>
    <message>
        <source>--keyword, --no-global-groups, --no-local-groups, --group and --exclude-users need --matrix or --memberships</source>
        <translation>--keyword、--no-global-groups、--no-local-groups、--group、--exclude-users には --matrix か --memberships が必要です</translation>
    </message>
    <message>
        <source>--effective needs --matrix</source>
        <translation>--effective には --matrix が必要です</translation>
    </message>
    <message>
        <source>Try "UserGroupList --help".</source>
        <translation>"UserGroupList --help" で使い方を表示します。</translation>
    </message>
    <message>
        <source>unknown encoding %1: cp932, utf-8 or utf-8-bom</source>
        <translation>不明な文字コード %1: cp932、utf-8、utf-8-bom のいずれかを指定してください</translation>
    </message>
    <message>
        <source>--target, --keyword, --no-global-groups, --no-local-groups, --group, --exclude-users, --include-disabled and --encoding need --user-list, --matrix or --memberships</source>
        <translation>--target、--keyword、--no-global-groups、--no-local-groups、--group、--exclude-users、--include-disabled、--encoding には --user-list、--matrix、--memberships のいずれかが必要です</translation>
    </message>
    <message>
        <source>Usage: %1 [--demo | HOST.json] [OPTIONS]

Lists the user accounts and groups of this computer's domain (or of the computer
itself) in a window; with --user-list or --matrix it writes the files without one.

Where the accounts come from:
  (nothing)              this computer and the domain it belongs to
  --demo                 the built-in demo host
  HOST.json              a host description

Writing the files without a window (no display needed):
  --user-list FILE       the user list as tab-separated text (the TXT出力 button)
  --matrix FILE          the group-membership matrix as CSV (グループメンバ対応表作成)
  --effective            mark members of nested groups too, with ○ (●: direct)
                         (入れ子のメンバーも含める)
  --memberships FILE     one CSV row per group and member, nested ones included,
                         with how each belongs; no limit on the number of groups
  --target TEXT          the target field's text: "." is this computer's own
                         accounts, which need no domain; default: the domain
                         found at start, as the window shows it
  --keyword TEXT         only groups whose name contains TEXT (case-sensitive)
  --no-global-groups     leave out the global groups
  --no-local-groups      leave out the local groups
  --group NAME           export only the groups of this name (repeat for more, in
                         the order of the columns), in place of selecting rows
                         with 選択したグループのみ; a name not in the list is a bad option
  --exclude-users        no user rows in the matrix (ユーザを除外)
                         (--keyword to --exclude-users shape the matrix and the
                         membership list: they need --matrix or --memberships)
  --include-disabled     list disabled accounts too: the user list marks them 無効
                         in a last column, the other files give them rows
                         (ログイン無効アカウントを含めない cleared)
  --encoding ENCODING    cp932, utf-8 or utf-8-bom for every file; default: the
                         system's code page (cp932, or utf-8 under a UTF-8 locale
                         on this computer), without a byte-order mark
  --version              the version, and the commit it was built from
  -h, --help             this text

Exit status:
  0  done
  1  another failure: the host description cannot be read, the locale is not
     installed, no display for the window
  2  bad options
  3  not a domain member: no domain is configured on this computer, or the host
     description says so (--target . needs none)
  4  a system call failed
  5  a file could not be written
  6  the domain's directory cannot be read: no Kerberos ticket, no controller answers
     or one stopped answering, the logon is refused, or its certificate is not trusted

Messages go to standard error in the locale's language (Japanese or English), the
window's dialogs included; progress too, on a terminal.
</source>
        <translation>使用法: %1 [--demo | HOST.json] [オプション]

このコンピュータのドメイン（またはこのコンピュータ自身）のユーザアカウントとグループを
ウィンドウに一覧表示します。--user-list か --matrix を指定すると、ウィンドウを開かずに
ファイルを書き出します。

アカウントの取得元:
  (指定なし)             このコンピュータと、その参加しているドメイン
  --demo                 組み込みのデモホスト
  HOST.json              ホスト記述ファイル

ウィンドウを開かずにファイルを書き出す（ディスプレイ不要）:
  --user-list FILE       ユーザ一覧をタブ区切りテキストで書き出す（TXT出力 ボタン）
  --matrix FILE          グループメンバ対応表を CSV で書き出す（グループメンバ対応表作成）
  --effective            入れ子のグループのメンバーも ○ で示す（● は直接のメンバー）
                         （入れ子のメンバーも含める）
  --memberships FILE     グループとメンバーの組ごとに 1 行の CSV を書き出す。入れ子の
                         メンバーも含め、所属の経路を添える。グループ数の上限なし
  --target TEXT          対象ドメイン欄の文字列。「.」はこのコンピュータ自身のアカウントで、
                         ドメインは不要。省略時は起動時に見つかったドメイン（ウィンドウに
                         表示されるもの）
  --keyword TEXT         名前に TEXT を含むグループのみ（大文字・小文字を区別）
  --no-global-groups     グローバルグループを除く
  --no-local-groups      ローカルグループを除く
  --group NAME           この名前のグループのみを書き出す（複数指定すると列の順序になる）。
                         選択したグループのみ で行を選ぶ代わり。一覧にない名前は不正なオプション
  --exclude-users        対応表にユーザの行を入れない（ユーザを除外）
                         （--keyword から --exclude-users までは対応表とメンバー一覧の指定:
                         --matrix か --memberships が必要）
  --include-disabled     無効なアカウントも含める。ユーザ一覧では最後の列に 無効 と記し、
                         ほかのファイルには行を設ける（ログイン無効アカウントを含めない を外す）
  --encoding ENCODING    すべてのファイルの文字コード: cp932、utf-8、utf-8-bom。省略時はシステムの
                         コードページ（cp932、このコンピュータが UTF-8 のロケールなら utf-8）で、
                         バイトオーダーマークなし
  --version              バージョンと、ビルド元のコミット
  -h, --help             この説明

終了ステータス:
  0  完了
  1  その他の失敗: ホスト記述ファイルを読めない、ロケールがインストールされていない、
     ウィンドウを開くディスプレイがない
  2  不正なオプション
  3  ドメインのメンバーではない: このコンピュータにドメインが設定されていない、または
     ホスト記述ファイルがそう記述している（--target . ならドメインは不要）
  4  システムコールの失敗
  5  ファイルを書き込めない
  6  ドメインのディレクトリを読めない: Kerberos チケットがない、ドメインコントローラが
     応答しないか応答しなくなった、ログオンが拒否された、証明書を信頼できない

メッセージはロケールの言語（日本語または英語）で標準エラー出力に出ます。ウィンドウの
ダイアログのメッセージも同じです。端末上では進行状況も表示します。
</translation>
    </message>
    <message>
        <source>The domain's directory needs a Kerberos ticket to be read, and there is none: log on with kinit first.</source>
        <translation>ドメインのディレクトリを読むには Kerberos チケットが必要ですが、ありません。先に kinit でログオンしてください。</translation>
    </message>
    <message>
        <source>No domain controller answers, or it stopped answering.</source>
        <translation>ドメインコントローラが応答しないか、応答しなくなりました。</translation>
    </message>
    <message>
        <source>The domain controller refused the logon.</source>
        <translation>ドメインコントローラがログオンを拒否しました。</translation>
    </message>
    <message>
        <source>The domain controller's certificate is not trusted.</source>
        <translation>ドメインコントローラの証明書を信頼できません。</translation>
    </message>
    <message>
        <source>UserGroupList: the locale "%1" is not installed on this computer. Install the locales package (sudo apt-get install locales), then choose %1 in "sudo dpkg-reconfigure locales", or make it with "sudo localedef -i %2 -f %3 %1".</source>
        <translation>UserGroupList: ロケール "%1" がこのコンピュータにインストールされていません。locales パッケージをインストールし (sudo apt-get install locales)、"sudo dpkg-reconfigure locales" で %1 を選ぶか、"sudo localedef -i %2 -f %3 %1" で作成してください。</translation>
    </message>
    <message>
        <source>reading users %1/%2</source>
        <translation>ユーザを読み込み中 %1/%2</translation>
    </message>
    <message>
        <source>reading global groups %1/%2</source>
        <translation>グローバルグループを読み込み中 %1/%2</translation>
    </message>
    <message>
        <source>reading local groups %1/%2</source>
        <translation>ローカルグループを読み込み中 %1/%2</translation>
    </message>
    <message>
        <source>reading member lists %1/%2</source>
        <translation>メンバ一覧を読み込み中 %1/%2</translation>
    </message>
    <message>
        <source>UserGroupList: the group list does not show the group "%1"</source>
        <translation>UserGroupList: グループ一覧にグループ "%1" がありません</translation>
    </message>
    <message>
        <source>UserGroupList: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); --user-list and --matrix write the lists without one.</source>
        <translation>UserGroupList: ウィンドウを開くディスプレイがありません (DISPLAY も WAYLAND_DISPLAY も設定されていません)。--user-list と --matrix ならディスプレイなしで一覧を書き出せます。</translation>
    </message>
    <message>
        <source>no domain configured: %1 does not exist, and %2 sets no default_realm in [libdefaults]</source>
        <translation>ドメインが設定されていません: %1 がなく、%2 の [libdefaults] に default_realm がありません</translation>
    </message>
    <message>
        <source>no domain configured: %1 says security = ads but names no realm, and %2 sets no default_realm in [libdefaults]</source>
        <translation>ドメインが設定されていません: %1 は security = ads ですが realm がなく、%2 の [libdefaults] に default_realm がありません</translation>
    </message>
    <message>
        <source>no domain configured: %1 sets no security (a member says security = ads), and %2 sets no default_realm in [libdefaults]</source>
        <translation>ドメインが設定されていません: %1 に security の設定がなく（ドメインのメンバーなら security = ads）、%2 の [libdefaults] に default_realm がありません</translation>
    </message>
    <message>
        <source>no domain configured: %1 says security = %3 (a member says security = ads), and %2 sets no default_realm in [libdefaults]</source>
        <translation>ドメインが設定されていません: %1 は security = %3 で（ドメインのメンバーなら security = ads）、%2 の [libdefaults] に default_realm がありません</translation>
    </message>
    <message>
        <source>the domain %1 (from %2) needs a Kerberos ticket to be read, and there is none: log on with kinit first (%3)</source>
        <translation>ドメイン %1（%2 より）を読むには Kerberos のチケットが必要ですが、ありません。先に kinit でログオンしてください（%3）</translation>
    </message>
    <message>
        <source>no domain controller of %1 (from %2) answers:%3</source>
        <translation>%1（%2 より）のドメインコントローラはどれも応答しません:%3</translation>
    </message>
</context>
</TS>
